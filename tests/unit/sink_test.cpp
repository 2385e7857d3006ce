// The sink's own formatting against the C library's: pieces expanded by
// uprintf against snprintf, text put together with TraceText, and both
// outputs across many blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/piece.h"
#include "core/settings.h"
#include "core/sink.h"
#include "core/trace_text.h"
#include "fast_paths.h"

namespace {

// Pieces are seen as the sink hands them to the capture.
std::string tapped;
void tapPiece(const char *text, std::size_t length) { tapped.append(text, length); }

class SinkFormatting : public testing::Test {
 protected:
  void SetUp() override {
    savedFlags_ = TraceFlags;
    TraceFlags |= TRACE_QUIET;
    tapped.clear();
    tapCapture(tapPiece);
  }
  void TearDown() override {
    tapCapture(nullptr);
    TraceFlags = savedFlags_;
  }
  // Everything written to the capture since the last call.
  std::string captured() {
    std::string all;
    all.swap(tapped);
    return all;
  }

 private:
  std::int32_t savedFlags_ = 0;
};

// Writes one piece through uprintf and the same through snprintf; both the
// text and the returned length must agree.
#define EXPECT_PIECE_AS_SNPRINTF(...)                                                        \
  do {                                                                                       \
    std::string expected(16384, '\0');                                                       \
    const int expectedLength = std::snprintf(expected.data(), expected.size(), __VA_ARGS__); \
    expected.resize(static_cast<std::size_t>(expectedLength));                               \
    (void)captured();                                                                        \
    EXPECT_EQ(uprintf(__VA_ARGS__), expectedLength) << #__VA_ARGS__;                         \
    EXPECT_EQ(captured(), expected) << #__VA_ARGS__;                                         \
  } while (false)

TEST_F(SinkFormatting, PiecesAreTheSameAsTheCLibrarys) {
  EXPECT_PIECE_AS_SNPRINTF("plain text, no conversions\n");
  EXPECT_PIECE_AS_SNPRINTF("%s", "");
  EXPECT_PIECE_AS_SNPRINTF("%s>%s <%s", "G4ZLK-1", "GB7RDG", "UI");
  EXPECT_PIECE_AS_SNPRINTF("%s(%s)%c ", "G4ZLK", "2", 'R');
  EXPECT_PIECE_AS_SNPRINTF("%02d:%02d:%02d ", 0, 5, 59);
  EXPECT_PIECE_AS_SNPRINTF("%02d|%02d|%2d|%d", -5, 123, 7, -7);
  EXPECT_PIECE_AS_SNPRINTF("%d %d %d", INT_MIN, INT_MAX, 0);
  EXPECT_PIECE_AS_SNPRINTF("[%5d][%-5d][%05d][%03d]", -42, -42, -42, 42);
  EXPECT_PIECE_AS_SNPRINTF("%s%-9s  hp=%-2s  tt=%-5s", "\n    ", "GB7RDG", "3", "120");
  EXPECT_PIECE_AS_SNPRINTF("%-9s|%9s|%3c|%-3c|", "LONGERTHANNINE", "ab", 'x', 'y');
  EXPECT_PIECE_AS_SNPRINTF("%s%-*s|%*s|%*s|%-*s|", "\n    ", 9, "GB7RDG", 5, "ab", -5, "cd", -3, "ef");
  EXPECT_PIECE_AS_SNPRINTF("%-*s|%*d|", 2, "toolong", 4, 7);
  EXPECT_PIECE_AS_SNPRINTF("100%% of %s%%", "reports");
  EXPECT_PIECE_AS_SNPRINTF("%s%d%s", "Showing frames to/from port (", 7, ") only\n");
  // Conversions the sink leaves to the C library.
  EXPECT_PIECE_AS_SNPRINTF("%x %.3s %ld %+d % d", 255U, "abcdef", 12L, 5, 6);
  EXPECT_PIECE_AS_SNPRINTF("%99s|", "wide");
  // Pieces too long for the sink's buffer, whole or through a field.
  const std::string longText(PieceCapacity + 100, 'z');
  EXPECT_PIECE_AS_SNPRINTF("%s", longText.c_str());
  const std::string nearlyFull(PieceCapacity - 3, 'w');
  EXPECT_PIECE_AS_SNPRINTF("%s%-9s", nearlyFull.c_str(), "GB7RDG");
  EXPECT_PIECE_AS_SNPRINTF("%s%05d", nearlyFull.c_str(), 12);
  const std::string exactlyFull(PieceCapacity - 1, 'v');
  EXPECT_PIECE_AS_SNPRINTF("%s", exactlyFull.c_str());
  // Every conversion written with the room running out on it, character by
  // character: copies, padding and numbers end exactly at the buffer's end.
  for (std::size_t lead = PieceCapacity - 100; lead < PieceCapacity + 2; ++lead) {
    const std::string text(lead, 'u');
    EXPECT_PIECE_AS_SNPRINTF("%sGB7RDG-15 and more", text.c_str());
    EXPECT_PIECE_AS_SNPRINTF("%s%s", text.c_str(), "G4ZLK-12, a longer value");
    EXPECT_PIECE_AS_SNPRINTF("%s%-*s|", text.c_str(), 40, "GB7RDG");
    EXPECT_PIECE_AS_SNPRINTF("%s%-9s|%3c|%-3c", text.c_str(), "AB", 'x', 'y');
    EXPECT_PIECE_AS_SNPRINTF("%s%02d:%02d %05d %-6d|%d", text.c_str(), 7, 59, -42, -7, INT_MIN);
  }
}

// The same pieces written to the real outputs, with no tap: each is expanded
// in place in an output's block, or through the piece buffer near a block's
// end, and both outputs must hold every byte vsnprintf gives, in order,
// across many blocks.
std::string fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string temporaryFile() {
  std::string path = testing::TempDir() + "zelksinkXXXXXX";
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

// Text put together in parts reaches the capture as the same characters,
// whatever their lengths against the room left: parts longer than the
// whole buffer, and parts that end exactly at its end.
TEST_F(SinkFormatting, TextPutTogetherInPartsIsWrittenWhole) {
  // Field buffers as the decoders copy values into: the value, its
  // terminator, then bytes left over from longer values before it.
  const auto buffer = [](const std::string &value) {
    std::array<char, 41> field;
    field.fill('#');
    std::copy(value.begin(), value.end(), field.begin());
    field[value.size()] = '\0';
    return field;
  };
  const std::string fifteen(15, 'f'), sixteen(16, 's'), forty(40, 'x');
  for (const std::size_t lead :
       {std::size_t{0}, std::size_t{1}, std::size_t{4080}, std::size_t{4090}, std::size_t{4095}, std::size_t{4096}}) {
    std::string expected;
    {
      TraceText text;
      const std::string first(lead, 'a');
      EXPECT_EQ(text.add(first.c_str()), lead);
      expected += first;
      const auto call = buffer("GB7RDG");
      EXPECT_EQ(text.addPadded(call.data(), call.size(), 9), 9U);
      expected += "GB7RDG   ";
      const auto longer = buffer("TOOLONGFORIT");
      EXPECT_EQ(text.addPadded(longer.data(), longer.size(), 3), 12U);
      expected += "TOOLONGFORIT";
      for (const std::string *value : {&fifteen, &sixteen, &forty}) {
        const auto field = buffer(*value);
        EXPECT_EQ(text.add(field.data(), field.size()), value->size());
        expected += *value;
      }
      // Short texts go in as a block of their room, their length known.
      for (const ShortText &prefix : {ShortText{" via "}, ShortText{""}, MarginText, ShortText{"fifteen letters"}}) {
        EXPECT_EQ(text.add(prefix), std::strlen(prefix.c_str()));
        expected += prefix.c_str();
      }
      EXPECT_EQ(text.addTwoDigits(7) + text.addTwoDigits(42), 4U);
      expected += "0742";
      const std::string huge(9000, 'z');
      EXPECT_EQ(text.add(huge.c_str()), huge.size());
      expected += huge;
      text.addCharacter('!');
      expected += "!";
      EXPECT_EQ(text.add(""), 0U);
      text.write();
    }
    EXPECT_EQ(captured(), expected) << "after " << lead << " characters";
  }
}

// Report text as the operator is shown it, worked out byte by byte.
std::string shown(const std::string &text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += (byte < 0x20 && byte != '\t') || byte == 0x7F ? '.' : c;
  }
  return out;
}

#if ZELKTRACE_SIMD
// Each instruction set's sixteen bytes as shown, and the place of their
// first NUL byte: every byte value at every place of a block, among
// letters, against the table of shown characters.
template <class Set>
void expectShownAndEndsAsTheTable(const char *set) {
  for (int c = 0; c < 256; ++c) {
    for (std::size_t at = 0; at < 16; ++at) {
      std::array<char, 16> block;
      std::memcpy(block.data(), "GB7RDG-15>G4ZLK:", block.size());
      block[at] = static_cast<char>(c);
      std::array<char, 16> out{};
      Set::store(out.data(), Set::shown(Set::load(block.data())));
      std::string expected;
      for (const char b : block) expected += shownCharacter(b);
      ASSERT_EQ(std::string(out.data(), out.size()), expected) << set << ", byte " << c << " at " << at;
      ASSERT_EQ(Set::firstNul(Set::load(block.data())), c == 0 ? at : 16U) << set << ", byte " << c << " at " << at;
    }
  }
}

TEST_F(SinkFormatting, EveryInstructionSetShowsTextAndFindsItsEndAsTheTable) {
  expectShownAndEndsAsTheTable<simd::Native>("native");
  expectShownAndEndsAsTheTable<simd::Portable>("portable");
}
#endif

// Report text goes into trace text with its control bytes shown as '.',
// the same on the fast copy and its plain twin: a control byte (and its
// neighbours TAB, space, DEL and the bytes from 0x80 up) at every place of
// every length up to past two blocks, and with the room running out on it.
TEST_F(SinkFormatting, ReportTextIsShownTheSameByTheFastCopyAndItsTwin) {
  const std::string letters = "GB7RDG-15>G4ZLK-1 <I R3 S5> pid=240 NET/ROM";
  std::vector<std::string> texts{std::string(), "\x1b[2J\x07", "caf\xc3\xa9 \xe2\x9c\x93\t\r\n"};
  std::string everyByte;
  for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
  texts.push_back(everyByte);
  for (std::size_t length = 1; length <= 40; ++length) {
    const std::string plain = letters.substr(0, length);
    texts.push_back(plain);
    for (std::size_t at = 0; at < length; ++at)
      for (const char odd : {'\0', '\x01', '\t', '\n', '\x1b', '\x1f', ' ', '\x7e', '\x7f', '\x80', '\xc3', '\xff'}) {
        std::string text = plain;
        text[at] = odd;
        texts.push_back(text);
      }
  }
  for (const bool fast : {true, false}) {
    useFastPaths(fast);
    for (const std::string &text : texts) {
      TraceText line;
      EXPECT_EQ(line.add("<"), 1U);
      EXPECT_EQ(line.addShown(text.data(), text.size()), text.size());
      // Columns narrower than the text, as wide, and wider by up to past a
      // block of spaces.
      std::string expected = "<" + shown(text);
      for (const std::size_t width :
           {std::size_t{0}, text.size(), text.size() + 1, text.size() + 16, text.size() + 17, std::size_t{20}}) {
        EXPECT_EQ(line.addShownPadded(text.data(), text.size(), width), std::max(text.size(), width));
        expected += shown(text) + std::string(width > text.size() ? width - text.size() : 0, ' ');
        EXPECT_EQ(line.addShownPaddedAfter(ShortText{"  hp="}, text.data(), text.size(), width),
                  5 + std::max(text.size(), width));
        expected += "  hp=" + shown(text) + std::string(width > text.size() ? width - text.size() : 0, ' ');
      }
      // After a field's prefix: none, short, the margin, as long as it gets.
      for (const ShortText &lead : {ShortText{""}, ShortText{" via "}, MarginText, ShortText{"fifteen letters"}}) {
        EXPECT_EQ(line.addShownAfter(lead, text.data(), text.size()), lead.length + text.size());
        expected += lead.c_str() + shown(text);
      }
      line.write();
      ASSERT_EQ(captured(), expected) << (fast ? "fast" : "plain") << ", length " << text.size();
    }
    // The room running out before, inside and at the end of the text (and
    // of a padded column after it): what is held is sent on first, and
    // nothing is cut.
    const std::string text = shown(everyByte).substr(0, 40);
    for (std::size_t lead = 4050; lead <= 4097; ++lead) {
      TraceText line;
      const std::string first(lead, 'a');
      line.add(first.c_str());
      EXPECT_EQ(line.addShown(everyByte.data(), 40), 40U);
      line.addCharacter('!');
      EXPECT_EQ(line.addShownPadded(everyByte.data() + 'A', 6, 9), 9U);
      line.write();
      ASSERT_EQ(captured(), first + text + "!ABCDEF   ")
          << (fast ? "fast" : "plain") << ", after " << lead << " characters";
    }
    // A prefix and a value after it (and a padded one after that), the
    // room running out before the prefix, inside it, inside the value and
    // at its end.
    const std::string value = everyByte.substr(20, 20);
    for (std::size_t lead = 4030; lead <= 4097; ++lead) {
      TraceText line;
      const std::string first(lead, 'a');
      line.add(first.c_str());
      EXPECT_EQ(line.addShownAfter(ShortText{" via "}, value.data(), value.size()), 25U);
      EXPECT_EQ(line.addShownPaddedAfter(ShortText{"  tt="}, value.data(), 3, 5), 10U);
      line.write();
      ASSERT_EQ(captured(), first + " via " + shown(value) + "  tt=" + shown(value.substr(0, 3)) + "  ")
          << (fast ? "fast" : "plain") << ", after " << lead << " characters";
    }
  }
  useFastPaths(true);
}

// The copy reads nothing outside the text it is given, which may end (or
// begin) where readable memory does: texts of every length up to past two
// blocks, standing against a page that may not be read on either side.
TEST_F(SinkFormatting, ReportTextIsReadNoFurtherThanItsEnds) {
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void *mapped = mmap(nullptr, 3 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char *const pages = static_cast<char *>(mapped);
  ASSERT_EQ(mprotect(pages, pageSize, PROT_NONE), 0);
  ASSERT_EQ(mprotect(pages + 2 * pageSize, pageSize, PROT_NONE), 0);
  char *const readable = pages + pageSize;
  for (std::size_t i = 0; i < pageSize; ++i) readable[i] = static_cast<char>(i % 3 == 0 ? '\x7f' : 'A' + i % 26);
  for (const bool fast : {true, false}) {
    useFastPaths(fast);
    for (std::size_t length = 0; length <= 40; ++length)
      for (const char *text : {readable, readable + pageSize - length}) {
        TraceText line;
        line.addShown(text, length);
        line.addShownAfter(MarginText, text, length);
        line.write();
        ASSERT_EQ(captured(), shown(std::string(text, length)) + Margin + shown(std::string(text, length)));
      }
  }
  useFastPaths(true);
  munmap(mapped, 3 * pageSize);
}

TEST(SinkBlocks, BothOutputsHoldEveryPieceAcrossBlocks) {
  const std::string longText(PieceCapacity + 100, 'z');
  const std::string nearlyFull(PieceCapacity - 3, 'w');
  for (const bool screenToo : {false, true}) {
    for (const bool captured : {false, true}) {
      if (!screenToo && !captured) continue;
      SCOPED_TRACE(std::string(screenToo ? "screen" : "quiet") + (captured ? " + capture" : ""));
      const std::int32_t savedFlags = TraceFlags;
      if (!screenToo) TraceFlags |= TRACE_QUIET;
      const std::string screenPath = temporaryFile();
      const std::string capturePath = temporaryFile();
      std::fflush(stdout);
      const int savedStdout = dup(STDOUT_FILENO);
      ASSERT_GE(savedStdout, 0);
      const int screenFd = ::open(screenPath.c_str(), O_WRONLY | O_TRUNC);
      ASSERT_GE(screenFd, 0);
      ASSERT_EQ(dup2(screenFd, STDOUT_FILENO), STDOUT_FILENO);
      close(screenFd);
      if (captured) {
        const int fd = ::open(capturePath.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        useCapture(fd, capturePath.c_str());
      }

      std::string expected;
      std::array<char, 8192> one;
      // Writes one piece, and the same through snprintf into `expected`.
#define PIECE(...)                                                                           \
  do {                                                                                       \
    const int length = std::snprintf(one.data(), one.size(), __VA_ARGS__);                   \
    expected.append(one.data(), std::min(static_cast<std::size_t>(length), one.size() - 1)); \
    EXPECT_EQ(uprintf(__VA_ARGS__), length) << #__VA_ARGS__;                                 \
  } while (false)
      for (int i = 0; expected.size() < 5 * (std::size_t{1} << 16); ++i) {
        PIECE("%s>%s <%s", "G4ZLK-1", "GB7RDG", "UI");
        PIECE("%02d:%02d:%02d %-9s|%5d", i % 24, i % 60, 59, "AB", -i);
        PIECE(" %x %.3s", static_cast<unsigned>(i), "abcdef");  // left to vsnprintf
        if (i % 7 == 0) PIECE("%s%-9s", nearlyFull.c_str(), "GB7RDG");
        if (i % 13 == 0) PIECE("%s", longText.c_str());
        if (i % 5 == 0) PIECE("%s", "\n");
      }
#undef PIECE
      // The end of a run: with a capture the screen's text is written by a
      // thread of its own, and this waits for it.
      endOutputs();
      std::fflush(stdout);
      ASSERT_EQ(dup2(savedStdout, STDOUT_FILENO), STDOUT_FILENO);
      close(savedStdout);
      if (captured) dropCapture();
      TraceFlags = savedFlags;

      EXPECT_EQ(fileText(capturePath), captured ? expected : std::string());
      EXPECT_EQ(fileText(screenPath), screenToo ? expected : std::string());
      std::remove(screenPath.c_str());
      std::remove(capturePath.c_str());
    }
  }
}

}  // namespace
