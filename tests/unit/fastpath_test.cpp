// The report path's shortcuts against the plain ways they stand in for:
// bulk framing against pushing one byte at a time, lookups through the
// quote index against scanning the text, and the sink's own formatting
// against vsnprintf.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "report/json.h"
#include "core/piece.h"
#include "core/settings.h"
#include "core/sink.h"
#include "core/trace_text.h"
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
  std::size_t indexedQuotes = 0;
  bool sawNul = false;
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
  e.indexedQuotes = r.quotes.quotes;
  e.sawNul = r.quotes.sawNul;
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
// between reports (bytes the block step must look at twice: brackets, "|",
// bytes 1 and 2), unbalanced quotes and reports too long for the buffer.
// Without `escapes` it has no backslash and no NUL byte, so that long runs
// of braces, quotes and nesting are framed in whole blocks.
std::string noisyStream(std::mt19937 &random, bool escapes = true) {
  static const std::vector<std::string> pieces{
      "{", "}", "\"", "\\", std::string(1, '\0'), ":", ",", " ", "\n", "[", "]", "x", "\\\"", "\\\\",
      R"("@type":"L2Trace")", R"("port":"1")", R"("payload":"text { with } braces")",
      R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"A","dest":"B","l2Type":"UI"})",
      R"("nodes":[{"call":"GB7RDG","qual":200},{"call":"GB7WLN"}])", "\xc3\xa9", "\x7f\x01", "|\x02",
      R"("a":"","b":"","c":"","d":"")", R"("""""""""""""""""")"};
  std::string stream;
  for (int i = 0; i < 4000;) {
    if (std::uniform_int_distribution<int>(0, 400)(random) == 0) {
      stream += std::string(std::uniform_int_distribution<std::size_t>(3000, 5000)(random), 'a');
      ++i;
      continue;
    }
    const std::string &piece = pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    if (escapes || piece.find_first_of(std::string("\\\0", 2)) == std::string::npos) {
      stream += piece;
      ++i;
    }
  }
  return stream;
}

TEST(BulkFraming, MatchesPushingOneByteAtATime) {
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    const std::string input = noisyStream(random, round % 3 != 2);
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

TEST(BulkFraming, MatchesPushingOneByteAtATimeWhereverABlockEnds) {
  // Each piece at every place across the first blocks of a report, in a
  // string, framed in one call: escapes, quotes and braces at a block's last
  // byte and its first, braces in and out of strings, a report closed and
  // the next opened. Each leaves the string open, so that the report ends.
  const std::vector<std::string> pieces{R"(\")",
                                        R"(\\)",
                                        R"(\\\")",
                                        "{",
                                        "}",
                                        R"(","n":{"m":[{}]},"c":")",
                                        R"("\}")",
                                        R"("}{")",
                                        std::string("\\\0", 2),
                                        std::string("\0", 1),
                                        "[|]\x01\x02"};
  constexpr std::size_t span = 140;  // past the second block
  for (const std::string &piece : pieces) {
    for (std::size_t at = 0; at <= span; ++at) {
      const std::string input = "{\"a\":\"" + std::string(at, 'x') + piece + std::string(span - at, 'y') +
                                "\"}\n{\"b\":1}{" + std::string(span, '"') + "}";
      static ReportAssembler one;
      static ReportAssembler bulk;
      one = ReportAssembler{};
      bulk = ReportAssembler{};
      const std::vector<FramingEvent> expected = frameByteAtATime(one, input);
      ASSERT_GE(expected.size(), 3U) << piece << " at " << at;
      std::vector<FramingEvent> got;
      const auto *data = reinterpret_cast<const unsigned char *>(input.data());
      for (std::size_t used = 0; used < input.size();) {
        const FramingStep step = frameBytes(bulk, data + used, input.size() - used);
        used += step.used;
        if (step.outcome == Framing::Report) got.push_back(completed(bulk, step.length));
        if (step.outcome == Framing::TooLong) got.push_back(dropped());
      }
      ASSERT_EQ(got, expected) << piece << " at " << at;
      EXPECT_EQ(stateOf(bulk), stateOf(one)) << piece << " at " << at;
    }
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

std::string repeated(const std::string &piece, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += piece;
  return all;
}

const std::string Nul(1, '\0');

// A text of the same length as `key` (letters and digits, none of them
// the key's in any case) that the quote index files under the key's kind.
std::string sameKind(const std::string &key, int skip = 0) {
  const std::uint32_t kind = searchKey(key.c_str()).kind;
  std::string text(key.size(), 'a');
  for (std::uint64_t n = 0;; ++n) {
    std::uint64_t digits = n;
    for (char &c : text) {
      c = "0123456789qwxz"[digits % 14];
      digits /= 14;
    }
    if (searchKey(text.c_str()).kind == kind && skip-- == 0) return text;
  }
}

// Pairs of one kind that are not the key, before, between and after its
// occurrences, in a walk's array and in records.
std::string sameKindText() {
  const std::string a = sameKind("call"), b = sameKind("call", 1), q = sameKind("qual");
  return R"("nodes":[{")" + a + R"(":1,"call":"A","qual":1},{")" + b + R"(":2,")" + q + R"(":2},{")" + a +
         R"(":3},{"call":"B",")" + q + R"(":4,"qual":5},{")" + b + R"(":6,"CALL":"C"},{")" + a + R"(":7}],")" +
         q + R"(":8)";
}

const std::vector<std::string> lookupTexts{
    R"("@type":"L2Trace","serial":9,"time":1765800003,"reportFrom":"GB7WLN","port":"1","dirn":"rcvd","isRF":true,"srce":"M0XPK-7","dest":"BEACON","l2Type":"UI","cr":"C","ilen":38,"pid":240,"ptcl":"DATA","info":"M0XPK-7 node"})",
    R"("@type":"L2Trace","ptcl":"NET/ROM","l3Type":"Routing info","type":"NODES","fromAlias":"WLN","nodes":[{"call":"GB7RDG","alias":"RDG","via":"GB7WLN","qual":200},{"call":"G4ZLK-1","alias":"PZT","qual":150}])",
    // A key inside an escaped string, a value that equals a key, capitals.
    R"("info":"x\"srce","port":"9","srce":"A","PORT":"2","Dest":"B","dest":"C","type":"port")",
    // Empty strings and keys, quotes side by side, a key without a colon.
    R"("":"","x":"""","srce" "dest")",
    // Bytes from 0x80 up beside the letters of a key, before the key itself.
    "\"\xe9sRF\":1,\"isRF\":true,\"\xc9SRF\":2,\"is\xd2\xc6\":3",
    // Quotes far apart, and keys longer than any the reader looks for.
    "\"a\":\"" + std::string(600, 'y') + "\",\"port\":\"3\",\"abcdefghijklmnopqrst\":1",
    // NUL bytes end the text for the reader: inside a value, in a key,
    // right after a quote, and as the first character.
    "\"a\":1,\"b\":\"x" + Nul + "\",\"port\":\"7\"",
    "\"po" + Nul + "rt\":\"7\",\"port\":\"8\"",
    "\"port\":\"" + Nul + "\",\"srce\":\"A\"",
    "\"port\":" + Nul + "\"9\"",
    Nul + "\"port\":\"1\"",
    // Look-alike keys: the same length and letters in other places, and
    // keys of eight to fifteen characters whose first and last eight
    // characters overlap.
    R"("cald":1,"calL":2,"lcal":3,"CALLS":4,"cal":5,"call":6,"timestamP":7,"timeXtamp":8,"aaaaaaaaa":9,"AAAAAAAAAA":10,"aaaaaaaaaaaaaaa":11,"aaaaaaaaaaaaaaaa":12)",
    // Strings made of braces and of quotes, with and without colons.
    R"("nodes":[)" + repeated(R"("}",)", 40) + R"({"call":"G1A","qual":9}])",
    repeated(R"(""")", 30) + R"("call":"X")" + repeated(R"("")", 20),
    // Runs without a colon after many keys, and long runs of white space
    // and of value characters after one colon.
    repeated(R"("call" "via" )", 30) + ":" + std::string(300, ' ') + R"("G1B", "qual")" + ":" +
        std::string(300, '7') + "}",
    repeated(R"({"call"}"alias"})", 20) + ": \t\n" + std::string(200, 'Z') + R"(,"via":"V")",
    sameKindText(),
    // A key at the very end, with and without its colon or value.
    R"("port":"1","call")",
    R"("port":"1","call":)",
    R"("port":"1","call": )",
};

const std::vector<const char *> lookupKeys{
    "@type", "port", "PORT", "srce", "dest", "isRF", "nodes", "call", "type", "qual", "ttl", "x", "", "a",
    "l2Type", "info", "y", "b", "alias", "via", "cald", "cal", "calls", "timestamp", "aaaaaaaaa", "aaaaaaaaaa",
    "aaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaa", "abcdefghijklmnopqrst", "abcdefghijklmnopq", "a\"b", "}",
};

// The keys looked up in turn: those above, then with them texts of the
// kinds of "call" and "qual", which take those keys' place in the index.
const std::vector<std::vector<std::string>> &keySets() {
  static const std::vector<std::vector<std::string>> sets = [] {
    std::vector<std::string> plain(lookupKeys.begin(), lookupKeys.end());
    std::vector<std::string> all = plain;
    for (const char *key : {"call", "qual"}) all.push_back(sameKind(key));
    all.push_back(sameKind("call", 1));
    return std::vector<std::vector<std::string>>{plain, all};
  }();
  return sets;
}

// What a lookup gives: the value's offset in the text searched (or -1), and
// the value as json_getValue copies it with the offset it returns.
struct LookupResult {
  std::ptrdiff_t object = -1;
  std::ptrdiff_t after = -1;
  std::string value;
  bool operator==(const LookupResult &) const = default;
};

std::ostream &operator<<(std::ostream &out, const LookupResult &r) {
  return out << "{object " << r.object << ", after " << r.after << ", value '" << r.value << "'}";
}

LookupResult lookUp(const char *text, const char *key, std::size_t capacity = 20) {
  LookupResult r;
  const SearchKey k = searchKey(key);
  if (const char *object = json_findObject(text, k)) r.object = object - text;
  std::array<char, 64> value{};
  if (const char *after = json_getValue(text, k, value.data(), capacity)) {
    r.after = after - text;
    r.value = value.data();
  }
  return r;
}

// The positions a report is searched from in one round: every position in
// order, as walks go, then every position again in a shuffled order, so
// that lookups also go back to earlier positions.
std::vector<std::size_t> searchOrder(std::size_t length, std::mt19937 &random) {
  std::vector<std::size_t> order;
  for (std::size_t from = 0; from <= length; ++from) order.push_back(from);
  std::vector<std::size_t> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  order.insert(order.end(), shuffled.begin(), shuffled.end());
  return order;
}

TEST(QuoteIndex, LookupsFindWhatAScanFinds) {
  std::mt19937 random(3);
  for (const std::vector<std::string> &keys : keySets())
  for (const std::string &text : lookupTexts) {
    const IndexedReport report(text);
    const std::vector<std::size_t> order = searchOrder(report.length(), random);
    // What a plain scan finds from each position, then the same through
    // the index: several keys from each position, as the decoders look up
    // a route's or a record's fields.
    json_useQuoteIndex(nullptr, 0, nullptr);
    std::vector<LookupResult> scanned;
    for (const std::size_t from : order)
      for (const std::string &key : keys) scanned.push_back(lookUp(report.text() + from, key.c_str()));
    report.use();
    std::size_t n = 0;
    for (const std::size_t from : order)
      for (const std::string &key : keys)
        ASSERT_EQ(lookUp(report.text() + from, key.c_str()), scanned[n++])
            << "key '" << key << "' from " << from << " in " << text;
    json_useQuoteIndex(nullptr, 0, nullptr);
  }
}

// The index files a report's pairs only as far as lookups need them, so
// the first lookups in a report may start anywhere: each key is looked up
// first from one position, then from the start and from that position again.
TEST(QuoteIndex, LookupsFindWhatAScanFindsWhereverTheFirstStarts) {
  std::mt19937 random(5);
  for (const std::string &text : lookupTexts)
    for (const std::string &first : keySets().back())
      for (int round = 0; round < 4; ++round) {
        const IndexedReport report(text);
        const std::size_t from = std::uniform_int_distribution<std::size_t>(0, report.length())(random);
        const std::string &second = keySets().back()[std::uniform_int_distribution<std::size_t>(0, keySets().back().size() - 1)(random)];
        const std::vector<std::pair<std::size_t, const std::string *>> lookups{
            {from, &first}, {0, &second}, {0, &first}, {from, &second}};
        json_useQuoteIndex(nullptr, 0, nullptr);
        std::vector<LookupResult> scanned;
        for (const auto &[at, key] : lookups) scanned.push_back(lookUp(report.text() + at, key->c_str()));
        report.use();
        for (std::size_t i = 0; i < lookups.size(); ++i)
          ASSERT_EQ(lookUp(report.text() + lookups[i].first, lookups[i].second->c_str()), scanned[i])
              << "key '" << *lookups[i].second << "' from " << lookups[i].first << " in " << text;
        json_useQuoteIndex(nullptr, 0, nullptr);
      }
}

// Array elements copied out of the report, as the INP3 records are.
TEST(QuoteIndex, LookupsInACopiedArrayElementFindWhatAScanFinds) {
  const std::vector<std::string> texts{
      R"("type":"INP3","nodes":[{"call":"GB7RDG","hops":2,"tt":130,"alias":"RDG","isNode":true},)"
      R"({"call":"G4ZLK-1","hops":3,"tt":200},{"ALIAS":"X","call":"Y"},{"call":"Z","tail":")" +
          std::string(40, 'q') + R"("}],"after":"k","isNode":false)",
      // Records whose keys, colons or values lie in later records, empty
      // records, and a NUL byte inside the last record.
      R"("nodes":[{"call"},{:"A"},{},{"via" "qual"},{  :  7},{"alias":},{"call":"B)" + Nul + R"("}],"x":1)",
      sameKindText(),
  };
  std::mt19937 random(5);
  for (const std::vector<std::string> &keys : keySets())
  for (const std::string &text : texts) {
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
        for (const std::size_t from : searchOrder(copy.size(), random))
          for (const std::string &key : keys)
            ASSERT_EQ(lookUp(record.data() + from, key.c_str()), lookUp(copy.c_str() + from, key.c_str()))
                << "key '" << key << "' from " << from << " in " << copy;
      }
    }
  }
  json_useQuoteIndex(nullptr, 0, nullptr);
}

// The fields of a record looked up together, in one walk: each as a
// lookup of its key alone finds it, in every record of every text above and
// of the look-alike texts, from every position, cut or whole, and in a
// text the index does not cover.
TEST(QuoteIndex, KeysLookedUpTogetherFindWhatEachFindsAlone) {
  static constexpr std::array<SearchKey, 17> recordKeys{
      "call", "hops", "tt", "alias", "latitude", "longitude", "software", "version", "isNode", "isBBS", "isPMS",
      "isKWChat", "isQBChat", "isRMS", "isDXClUS", "timestamp", "tzMins"};
  static constexpr std::array<SearchKey, 6> lookAlikes{"cald", "call", "aaaaaaaaa", "via", "x", "timestamp"};
  static constexpr KeySet recordSet{recordKeys};
  static constexpr KeySet lookAlikeSet{lookAlikes};
  std::vector<std::string> texts = lookupTexts;
  texts.push_back(R"("type":"INP3","nodes":[{"call":"GB7RDG","hops":2,"tt":130,"alias":"call","isNode":true},)"
                  R"({"CALL":"G4ZLK-1","Hops" : 3,"tt":"200"},{"alias":"X","call":"Y","isnode":"true"},)"
                  R"({"timestamp":1765771375,"tzMins":-60,"latitude":"5126.12N"},{"tt"},{"hops":}])");
  std::mt19937 random(9);
  for (const KeySet *set : {&recordSet, &lookAlikeSet})
    for (const std::string &text : texts) {
      const IndexedReport report(text);
      for (const std::size_t capacity : {std::size_t{1023}, std::size_t{7}, std::size_t{30}}) {
        report.use();
        const char *array = json_findArray(report.text(), "nodes");
        std::vector<std::string> elements;
        std::array<char, 1024> record{};
        const auto check = [&](const char *at, const std::string &where) {
          std::array<FoundValue, KeySetCapacity> found;
          json_findValues(at, *set, found);
          for (std::size_t k = 0; k < set->size; ++k) {
            const LookupResult alone = lookUp(at, set->keys[k].text, 40);
            LookupResult together;
            if (found[k].value != nullptr) together.object = found[k].value - at;
            std::array<char, 64> value{};
            if (const char *after = json_copyValue(found[k], value.data(), 40)) {
              together.after = after - at;
              together.value = value.data();
            }
            ASSERT_EQ(together, alone) << "key '" << set->keys[k].text << "' in " << where;
          }
        };
        for (const std::size_t from : searchOrder(report.length(), random))
          check(report.text() + from, text);
        if (array == nullptr) continue;
        for (const char *element = json_getNextArrayElement(array, record.data(), capacity); element != nullptr;
             element = json_getNextArrayElement(element, record.data(), capacity)) {
          check(record.data(), record.data());
          elements.emplace_back(record.data());
        }
        json_useQuoteIndex(nullptr, 0, nullptr);
        for (const std::string &element : elements) check(element.c_str(), element);
      }
      json_useQuoteIndex(nullptr, 0, nullptr);
    }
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
      const LookupResult scanned = lookUp(report.text(), key);
      report.use();
      ASSERT_EQ(lookUp(report.text(), key), scanned) << "key '" << key << "' report " << i;
      json_useQuoteIndex(nullptr, 0, nullptr);
    }
  }
}

// The keys a decoder looks up from each route or record in turn each keep
// their place in the report between lookups; two of them of one kind
// would take each other's place, and a walk would search again from the
// start for each.
TEST(QuoteIndex, KeysLookedUpInTurnAreOfDifferentKinds) {
  const std::vector<std::vector<SearchKey>> walks{
      {"call", "alias", "via", "qual"},
      {"call", "hops", "tt", "alias", "latitude", "longitude", "software", "version", "isNode", "isBBS", "isPMS",
       "isKWChat", "isQBChat", "isRMS", "isDXClUS", "timestamp", "tzMins"},
  };
  for (const std::vector<SearchKey> &keys : walks)
    for (std::size_t i = 0; i < keys.size(); ++i)
      for (std::size_t j = i + 1; j < keys.size(); ++j)
        EXPECT_NE(keys[i].kind, keys[j].kind) << keys[i].text << " and " << keys[j].text;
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
  for (const std::size_t lead : {std::size_t{0}, std::size_t{1}, std::size_t{4080}, std::size_t{4090},
                                 std::size_t{4095}, std::size_t{4096}}) {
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
      const ShortText prefix{" via "};
      EXPECT_EQ(text.add(prefix), 5U);
      expected += " via ";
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
#define PIECE(...)                                                                                  \
  do {                                                                                              \
    const int length = std::snprintf(one.data(), one.size(), __VA_ARGS__);                          \
    expected.append(one.data(), std::min(static_cast<std::size_t>(length), one.size() - 1));       \
    EXPECT_EQ(uprintf(__VA_ARGS__), length) << #__VA_ARGS__;                                        \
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

      EXPECT_TRUE(fileText(capturePath) == (captured ? expected : std::string()));
      EXPECT_TRUE(fileText(screenPath) == (screenToo ? expected : std::string()));
      std::remove(screenPath.c_str());
      std::remove(capturePath.c_str());
    }
  }
}

}  // namespace
