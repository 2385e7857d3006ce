// The report path's shortcuts against the plain ways they stand in for:
// bulk framing against pushing one byte at a time, lookups through the
// quote index against scanning the text, and the sink's own formatting
// against vsnprintf.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "report/json.h"
#include "core/piece.h"
#include "core/settings.h"
#include "core/sink.h"
#include "run/framing.h"
#include "run/stream.h"
#include "report/quote_index.h"

namespace {

// ---------------------------------------------------------------------------
// Framing.

// One thing the framing did: a report completed (its text and quote index)
// or a report dropped as too long.
struct FramingEvent {
  bool tooLong = false;
  std::string text;
  std::vector<std::uint16_t> quotes;
  std::vector<std::uint16_t> pairs;
  bool usable = true;
  bool operator==(const FramingEvent &) const = default;
};

FramingEvent dropped() {
  FramingEvent e;
  e.tooLong = true;
  return e;
}

FramingEvent completed(const ReportAssembler &r, std::size_t length) {
  FramingEvent e;
  e.text.assign(r.text.data(), length);
  e.quotes.assign(r.quotes.at.begin(), r.quotes.at.begin() + static_cast<long>(r.quotes.count));
  if (r.quotes.count > 1)
    e.pairs.assign(r.quotes.pair.begin(), r.quotes.pair.begin() + static_cast<long>(r.quotes.count - 1));
  e.usable = r.quotes.usable;
  return e;
}

struct AssemblerState {
  std::int32_t depth;
  bool escape, inString;
  std::size_t length;
  bool operator==(const AssemblerState &) const = default;
};
AssemblerState stateOf(const ReportAssembler &r) { return {r.depth, r.escape, r.inString, r.length}; }

std::vector<FramingEvent> frameByteAtATime(ReportAssembler &r, const std::string &input) {
  std::vector<FramingEvent> events;
  for (std::size_t i = 0; i < input.size();) {
    const std::size_t length = r.length;
    switch (pushByte(r, static_cast<unsigned char>(input[i]))) {
      case Framing::More:
        ++i;
        break;
      case Framing::Report:
        ++i;
        events.push_back(completed(r, length));
        break;
      case Framing::TooLong:
        events.push_back(dropped());
        break;
    }
  }
  return events;
}

std::vector<FramingEvent> frameInChunks(ReportAssembler &r, const std::string &input, std::mt19937 &random) {
  std::vector<FramingEvent> events;
  const auto *data = reinterpret_cast<const unsigned char *>(input.data());
  for (std::size_t at = 0; at < input.size();) {
    std::size_t chunk = std::uniform_int_distribution<std::size_t>(1, 300)(random);
    chunk = std::min(chunk, input.size() - at);
    while (chunk > 0) {
      const FramingStep step = frameBytes(r, data + at, chunk);
      at += step.used;
      chunk -= step.used;
      if (step.outcome == Framing::Report) events.push_back(completed(r, step.length));
      if (step.outcome == Framing::TooLong) events.push_back(dropped());
    }
  }
  return events;
}

// A stream that exercises every rule of the framing: reports, nesting,
// strings with braces, escapes inside and outside strings, NUL bytes, noise
// between reports, unbalanced quotes and reports too long for the buffer.
std::string noisyStream(std::mt19937 &random) {
  static const std::vector<std::string> pieces{
      "{", "}", "\"", "\\", std::string(1, '\0'), ":", ",", " ", "\n", "[", "]", "x", "\\\"", "\\\\",
      R"("@type":"L2Trace")", R"("port":"1")", R"("payload":"text { with } braces")",
      R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"A","dest":"B","l2Type":"UI"})",
      R"("nodes":[{"call":"GB7RDG","qual":200},{"call":"GB7WLN"}])", "\xc3\xa9", "\x7f\x01",
      R"("a":"","b":"","c":"","d":"")", R"("""""""""""""""""")"};
  std::string stream;
  for (int i = 0; i < 4000; ++i) {
    if (std::uniform_int_distribution<int>(0, 400)(random) == 0)
      stream += std::string(std::uniform_int_distribution<std::size_t>(3000, 5000)(random), 'a');
    else
      stream += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
  }
  return stream;
}

TEST(BulkFraming, MatchesPushingOneByteAtATime) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const std::string input = noisyStream(random);
    static ReportAssembler one;
    static ReportAssembler bulk;
    one = ReportAssembler{};
    bulk = ReportAssembler{};
    const std::vector<FramingEvent> expected = frameByteAtATime(one, input);
    const std::vector<FramingEvent> got = frameInChunks(bulk, input, random);
    ASSERT_EQ(got.size(), expected.size()) << "round " << round;
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "round " << round << " event " << i;
    EXPECT_EQ(stateOf(bulk), stateOf(one));
  }
}

TEST(BulkFraming, DropsAReportThatOutgrowsTheBufferAndFramesTheNext) {
  const std::string tooLong = "{\"a\":\"" + std::string(ReportCapacity, 'x') + "\"}";
  const std::string input = tooLong + "{\"b\":1}";
  static ReportAssembler r;
  r = ReportAssembler{};
  std::mt19937 random(1);
  const std::vector<FramingEvent> events = frameInChunks(r, input, random);
  ASSERT_EQ(events.size(), 2U);
  EXPECT_TRUE(events[0].tooLong);
  // The rest of the long report is read between reports: its closing quote
  // and brace are ignored, and the next report is whole.
  EXPECT_EQ(events[1].text, "\"b\":1");
}

// ---------------------------------------------------------------------------
// Lookups through the quote index.

// Frames one report and makes its quote index the one lookups use.
class IndexedReport {
 public:
  explicit IndexedReport(const std::string &text) {
    // Between reports; the index itself carries on from report to report.
    r_.depth = 0;
    r_.escape = r_.inString = false;
    const std::string input = "{" + text + "}";
    for (const char c : input) {
      const std::size_t length = r_.length;
      if (pushByte(r_, static_cast<unsigned char>(c)) == Framing::Report) length_ = length;
    }
  }
  const char *text() const { return r_.text.data(); }
  std::size_t length() const { return length_; }
  void use() const { json_useQuoteIndex(r_.text.data(), length_, &r_.quotes); }
  static ReportAssembler &assembler() { return r_; }

 private:
  static ReportAssembler r_;
  std::size_t length_ = 0;
};
ReportAssembler IndexedReport::r_;

const std::vector<std::string> lookupTexts{
    R"("@type":"L2Trace","serial":9,"time":1765800003,"reportFrom":"GB7WLN","port":"1","dirn":"rcvd","isRF":true,"srce":"M0XPK-7","dest":"BEACON","l2Type":"UI","cr":"C","ilen":38,"pid":240,"ptcl":"DATA","info":"M0XPK-7 node"})",
    R"("@type":"L2Trace","ptcl":"NET/ROM","l3Type":"Routing info","type":"NODES","fromAlias":"WLN","nodes":[{"call":"GB7RDG","alias":"RDG","via":"GB7WLN","qual":200},{"call":"G4ZLK-1","alias":"PZT","qual":150}])",
    // A key inside an escaped string, a value that equals a key, capitals.
    R"("info":"x\"srce","port":"9","srce":"A","PORT":"2","Dest":"B","dest":"C","type":"port")",
    // Empty strings and keys, quotes side by side, a key without a colon.
    R"("":"","x":"""","srce" "dest")",
    // A first letter that folds onto a key's in the index's table (0xE9 and
    // 'i' share seven bits), before the key itself.
    "\"\xe9sRF\":1,\"isRF\":true,\"\xc9SRF\":2",
    // Quotes far apart, and keys longer than any the reader looks for.
    "\"a\":\"" + std::string(600, 'y') + "\",\"port\":\"3\",\"abcdefghijklmnopqrst\":1",
    // A NUL byte ends the text for the reader.
    std::string("\"a\":1,\"b\":\"x") + '\0' + "\",\"port\":\"7\"",
};

const std::vector<const char *> lookupKeys{
    "@type", "port",  "PORT", "srce", "dest",   "isRF", "nodes", "call", "type",  "qual",
    "ttl",   "x",     "",     "a",    "l2Type", "info", "y",     "b",    "abcdefghijklmnopqrst",
    "abcdefghijklmnopq", "a\"b",
};

TEST(QuoteIndex, LookupsFindWhatAScanFinds) {
  for (const std::string &text : lookupTexts) {
    const IndexedReport report(text);
    // What a plain scan finds from every position, then the same through
    // the index: position by position, several keys from each, as the
    // decoders look up a record's fields.
    json_useQuoteIndex(nullptr, 0, nullptr);
    std::vector<const char *> scanned;
    for (std::size_t from = 0; from <= report.length(); ++from)
      for (const char *key : lookupKeys) scanned.push_back(json_findObject(report.text() + from, key));
    report.use();
    std::size_t n = 0;
    for (std::size_t from = 0; from <= report.length(); ++from)
      for (const char *key : lookupKeys)
        ASSERT_EQ(json_findObject(report.text() + from, key), scanned[n++])
            << "key '" << key << "' from " << from << " in " << text;
    json_useQuoteIndex(nullptr, 0, nullptr);
  }
}

TEST(QuoteIndex, LookupsInACopiedArrayElementFindWhatAScanFinds) {
  const std::string text =
      R"("type":"INP3","nodes":[{"call":"GB7RDG","hops":2,"tt":130,"alias":"RDG","isNode":true},)"
      R"({"call":"G4ZLK-1","hops":3,"tt":200},{"ALIAS":"X","call":"Y"},{"call":"Z","tail":")" +
      std::string(40, 'q') + R"("}],"after":"k","isNode":false)";
  const IndexedReport report(text);
  // Every cut of the first records, and none.
  std::vector<std::size_t> capacities{1023};
  for (std::size_t c = 1; c <= 70; ++c) capacities.push_back(c);
  for (const std::size_t capacity : capacities) {
    report.use();
    const char *array = json_findArray(report.text(), "nodes");
    ASSERT_NE(array, nullptr);
    std::array<char, 1024> record{};
    for (const char *element = json_getNextArrayElement(array, record.data(), capacity); element != nullptr;
         element = json_getNextArrayElement(element, record.data(), capacity)) {
      const std::string copy(record.data());  // a text the index knows nothing of
      for (std::size_t from = 0; from <= copy.size(); ++from)
        for (const char *key : lookupKeys) {
          const char *expected = json_findObject(copy.c_str() + from, key);
          const char *got = json_findObject(record.data() + from, key);
          ASSERT_EQ(got == nullptr ? -1 : got - record.data(), expected == nullptr ? -1 : expected - copy.c_str())
              << "key '" << key << "' from " << from << " in " << copy;
        }
    }
  }
  json_useQuoteIndex(nullptr, 0, nullptr);
}

TEST(QuoteIndex, AnArrayElementCopyChangedByItsOwnerIsScanned) {
  const IndexedReport report(R"("nodes":[{"call":"GB7RDG","hops":2}],"x":1)");
  report.use();
  std::array<char, 64> record{};
  ASSERT_NE(json_getNextArrayElement(json_findArray(report.text(), "nodes"), record), nullptr);
  record[3] = 'X';  // "call" becomes "cXll"
  EXPECT_EQ(json_findObject(record.data(), "call"), nullptr);
  Field<9> value{};
  ASSERT_NE(json_getValue(record.data(), "cxll", value), nullptr);
  EXPECT_STREQ(value.data(), "GB7RDG");
  json_useQuoteIndex(nullptr, 0, nullptr);
}

TEST(QuoteIndex, StaysRightWhenItsGenerationsWrapAround) {
  IndexedReport::assembler().quotes.generation = GenerationLimit - 3;
  for (int i = 0; i < 6; ++i) {
    const std::string &text = lookupTexts[static_cast<std::size_t>(i) % 3];
    const IndexedReport report(text);
    for (const char *key : lookupKeys) {
      json_useQuoteIndex(nullptr, 0, nullptr);
      const char *scanned = json_findObject(report.text(), key);
      report.use();
      ASSERT_EQ(json_findObject(report.text(), key), scanned) << "key '" << key << "' report " << i;
      json_useQuoteIndex(nullptr, 0, nullptr);
    }
  }
}

TEST(QuoteIndex, TextOutsideTheIndexedReportIsScanned) {
  const IndexedReport report(R"("port":"1")");
  report.use();
  const std::string other = R"("srce":"A","port":"5")";
  Field<15> port{};
  ASSERT_NE(json_getValue(other.c_str(), "port", port), nullptr);
  EXPECT_STREQ(port.data(), "5");
  json_useQuoteIndex(nullptr, 0, nullptr);
}

// ---------------------------------------------------------------------------
// The sink's formatting.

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
#define EXPECT_PIECE_AS_SNPRINTF(...)                                                  \
  do {                                                                               \
    std::string expected(16384, '\0');                                               \
    const int expectedLength = std::snprintf(expected.data(), expected.size(), __VA_ARGS__); \
    expected.resize(static_cast<std::size_t>(expectedLength));                       \
    (void)captured();                                                                \
    EXPECT_EQ(uprintf(__VA_ARGS__), expectedLength) << #__VA_ARGS__;                 \
    EXPECT_EQ(captured(), expected) << #__VA_ARGS__;                                 \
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
}

}  // namespace
