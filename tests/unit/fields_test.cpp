// Unit tests of the optional-field writers: a line of short fields written
// in one go against the same fields written one by one, its plain twin.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/sink.h"
#include "core/trace_text.h"
#include "decode/fields.h"
#include "decode/raw_report.h"
#include "fast_paths.h"

namespace {

std::string tapped;
void tapPiece(const char *text, std::size_t length) { tapped.append(text, length); }

// A NODES route's shape: a field on a line of its own, then three with
// prefixes, the capacities below a block and at most a few characters.
constexpr std::array routeShape{
    OptionalField{"call", 9, "", true},
    OptionalField{"alias", 6, ":"},
    OptionalField{"via", 9, " via "},
    OptionalField{"qual", 3, " qlty="},
};
using Found = std::array<FoundValue, routeShape.size()>;

// The line as written in one go and as written field by field, with what
// each returned, after `held` characters already in the trace text.
std::string written(bool inOneGo, const Found &found, std::size_t held) {
  TraceText line;
  tapped.clear();
  for (std::size_t i = 0; i < held; ++i) line.addCharacter('h');
  const bool wrote =
      inOneGo ? writeFoundShortFields<routeShape>(line, found) : writeFoundFields(line, routeShape, found);
  line.write();
  return tapped + (wrote ? "|wrote" : "|none");
}

// Every mix of absent, empty, short, cut and long values, strings and
// numbers, in text order and reversed, laid out so that the last value's
// end is the last readable byte before an unmapped page: the line written
// in one go is the line written field by field, and reads nothing past the
// values' ends (or the test dies). The lines start in an empty trace text
// and near the end of a full one, where the room for a whole line is not
// free.
TEST(ShortFields, ALineInOneGoIsWhatEachFieldWritesAndReadsNoFurtherThanItsValues) {
  const std::int32_t savedFlags = TraceFlags;
  TraceFlags |= TRACE_QUIET;
  tapCapture(tapPiece);
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void *mapped = mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char *const page = static_cast<char *>(mapped);
  ASSERT_EQ(mprotect(page + pageSize, pageSize, PROT_NONE), 0);
  char *const pageEnd = page + pageSize;

  constexpr std::size_t Absent = SIZE_MAX;
  constexpr std::array<std::size_t, 9> Lengths{Absent, 0, 1, 3, 8, 9, 12, 16, 17};
  const std::string content = "GB7\x01RDG\x7f-1\t5ABCDEFGHIJKLMN\x1b";
  // Characters already held: none, and enough that a whole line no longer
  // fits in the trace text's 4096 but its first fields do.
  constexpr std::array<std::size_t, 3> Held{0, 4050, 4080};
  for (const bool reversed : {false, true})
    for (const bool quoted : {true, false})
      for (std::size_t combination = 0; combination < Lengths.size() * Lengths.size() * Lengths.size() * Lengths.size();
           ++combination) {
        std::array<std::size_t, routeShape.size()> lengths{};
        for (std::size_t k = 0, rest = combination; k < lengths.size(); ++k, rest /= Lengths.size())
          lengths[k] = Lengths[rest % Lengths.size()];
        // Laid out backwards from the page's end: each value, then the
        // byte its end points at (a string's closing quote, or the comma
        // after a number).
        Found found{};
        char *at = pageEnd;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
          const std::size_t k = reversed ? i : lengths.size() - 1 - i;
          if (lengths[k] == Absent) continue;
          *--at = quoted ? '"' : ',';
          const char *const end = at;
          at -= lengths[k];
          content.copy(at, lengths[k]);
          if (quoted) *--at = '"';
          found[k] = {at, end};
        }
        for (const std::size_t held : Held) {
          useFastPaths(true);
          const std::string inOneGo = written(true, found, held);
          useFastPaths(false);
          const std::string inParts = written(false, found, held);
          ASSERT_EQ(inOneGo, inParts) << "combination " << combination << (reversed ? " reversed" : "")
                                      << (quoted ? " quoted" : "") << ", " << held << " held";
        }
      }
  useFastPaths(true);
  munmap(mapped, 2 * pageSize);
  tapCapture(nullptr);
  TraceFlags = savedFlags;
}

#if ZELKTRACE_SIMD
// A raw report as the block copy of each instruction set shows it and as
// its plain twin does: a control byte, TAB, CR, LF or DEL at every place of
// every length to past two blocks, alone and as CRLF, LFCR or a CR before
// the terminator or a NUL; every byte; and texts at the capacity and past
// it, with a CRLF across the cut.
TEST(RawReport, ShownInBlocksAsAByteAtATime) {
  const std::string letters = R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"1"})";
  std::vector<std::string> texts{std::string(), "\r", "\r\n", "\n\r"};
  std::string everyByte;
  for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
  texts.push_back(everyByte);
  const std::vector<std::string> odds{"\x01", "\t",   "\n",   "\r",   "\r\n",
                                      "\n\r", "\x1f", "\x7f", "\x80", std::string("\r\0x", 3)};
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at)
      for (const std::string &odd : odds) {
        std::string text = letters.substr(0, length);
        text.replace(at, odd.size() < length - at ? odd.size() : length - at, odd);
        texts.push_back(text);
      }
  }
  for (const std::size_t cut : {RawReportCharacters - 1, RawReportCharacters, RawReportCharacters + 1}) {
    std::string text(RawReportCharacters + 40, 'x');
    text[cut - 1] = '\r';
    text[cut] = '\n';
    texts.push_back(text);
  }
  const auto show = [](const std::string &text, auto copy) {
    RawLine line;
    return std::string(line.data(), copy(line.data(), text.c_str()));
  };
  for (const std::string &text : texts) {
    const std::string expected = show(text, showRawReportByteWise);
    EXPECT_EQ(show(text, showRawReportWith<simd::Native>), expected) << "native, " << text.size() << " bytes";
    EXPECT_EQ(show(text, showRawReportWith<simd::Portable>), expected) << "portable, " << text.size() << " bytes";
  }
}
#endif

}  // namespace
