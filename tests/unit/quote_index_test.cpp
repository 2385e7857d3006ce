// Lookups through the quote index and key sets against scanning the text
// (the plain twin of every lookup), wherever they start and however the
// report is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/sink.h"
#include "core/trace_text.h"
#include "decode/fields.h"
#include "decode/inp3.h"
#include "decode/nodes.h"
#include "fast_paths.h"
#include "report/framing.h"
#include "report/json.h"
#include "report/quote_index.h"

#include "framing_steps.h"

namespace {

// Frames one report, whose quote index use() puts in use for lookups.
class IndexedReport {
 public:
  explicit IndexedReport(const std::string &text) {
    // Between reports; the index itself carries on from report to report.
    r_.depth = 0;
    r_.escape = r_.inString = false;
    frameAll(r_, "{" + text + "}", frameByteAtATime, [&](const FramingStep &step) {
      if (step.outcome == Framing::Report) length_ = step.length;
    });
    // A text that never closes a report would leave the last one's text
    // in the assembler, and the lookups would test that instead.
    EXPECT_GT(length_, 0U) << "not framed as a report: " << text;
  }
  const char *text() const { return r_.text.data(); }
  std::size_t length() const { return length_; }
  QuoteIndexInUse use() const { return QuoteIndexInUse(r_.text.data(), length_, r_.quotes); }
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
    repeated(R"("call" "via" )", 30) + ":" + std::string(300, ' ') + R"("G1B", "qual")" + ":" + std::string(300, '7') +
        "}",
    repeated(R"({"call"}"alias"})", 20) + ": \t\n" + std::string(200, 'Z') + R"(,"via":"V")",
    // A key at the very end, with and without its colon or value, and
    // with a string value that the text's end (a NUL byte) leaves open.
    R"("port":"1","call")",
    R"("port":"1","call":)",
    R"("port":"1","call": )",
    R"("port":"1","call":"G1)" + Nul + "\"",
    // After the last quote: a key's letters, and a NUL byte with a quote
    // after it; a key followed by white space before its colon.
    R"("port":"1","x"cr)",
    R"("port":"1","cr")" + Nul + R"("tt")",
    R"("port" :"2","srce":"cr","tt" : 3,"pf":"srce")",
};

const std::vector<std::string> lookupKeys{
    "@type",
    "port",
    "PORT",
    "srce",
    "dest",
    "isRF",
    "nodes",
    "call",
    "type",
    "qual",
    "ttl",
    "x",
    "",
    "a",
    "l2Type",
    "info",
    "y",
    "b",
    "alias",
    "via",
    "cald",
    "cal",
    "calls",
    "timestamp",
    "aaaaaaaaa",
    "aaaaaaaaaa",
    "aaaaaaaaaaaaaaa",
    "aaaaaaaaaaaaaaaa",
    "abcdefghijklmnopqrst",
    "abcdefghijklmnopq",
    "a\"b",
    "}",
    "cr",
    "tt",
};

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

// Where the NODES walk looks up a route's fields: from the "nodes" array,
// then just past each '}' after it, as far as the text goes.
std::vector<std::size_t> routeStarts(const char *text) {
  std::vector<std::size_t> starts;
  const char *array = std::strstr(text, R"("nodes":[)");
  for (const char *p = array != nullptr ? array + std::strlen(R"("nodes":)") : nullptr; p != nullptr;
       p = std::strchr(p, '}'), p = p != nullptr ? p + 1 : nullptr)
    starts.push_back(static_cast<std::size_t>(p - text));
  return starts;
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

// What a plain scan finds for each of `keys` from each position of `order`
// in the report (`text`, for the message), then the same through the
// report's index: the two must agree.
void expectIndexFindsWhatAScanFinds(const IndexedReport &report, const std::vector<std::string> &keys,
                                    const std::vector<std::size_t> &order, const std::string &text) {
  std::vector<LookupResult> scanned;
  for (const std::size_t from : order)
    for (const std::string &key : keys) scanned.push_back(lookUp(report.text() + from, key.c_str()));
  const QuoteIndexInUse inUse = report.use();
  std::size_t n = 0;
  for (const std::size_t from : order)
    for (const std::string &key : keys)
      ASSERT_EQ(lookUp(report.text() + from, key.c_str()), scanned[n++])
          << "key '" << key << "' from " << from << " in " << text;
}

TEST(QuoteIndex, LookupsFindWhatAScanFinds) {
  std::mt19937 random(3);
  for (const std::string &text : lookupTexts) {
    const IndexedReport report(text);
    // Several keys from each position, as the decoders look up a route's
    // or a record's fields.
    ASSERT_NO_FATAL_FAILURE(
        expectIndexFindsWhatAScanFinds(report, lookupKeys, searchOrder(report.length(), random), text));
  }
}

// The index classifies a report's pairs only as far as lookups need them,
// so the first lookups in a report may start anywhere, past a key's first
// pair while the table is partial: each key is looked up first from one
// position, then from the start and from that position again.
TEST(QuoteIndex, LookupsFindWhatAScanFindsWhereverTheFirstStarts) {
  std::mt19937 random(5);
  for (const std::string &text : lookupTexts)
    for (const std::string &first : lookupKeys)
      for (int round = 0; round < 4; ++round) {
        const IndexedReport report(text);
        const std::size_t from = std::uniform_int_distribution<std::size_t>(0, report.length())(random);
        const std::string &second =
            lookupKeys[std::uniform_int_distribution<std::size_t>(0, lookupKeys.size() - 1)(random)];
        const std::vector<std::pair<std::size_t, const std::string *>> lookups{
            {from, &first}, {0, &second}, {0, &first}, {from, &second}};
        std::vector<LookupResult> scanned;
        for (const auto &[at, key] : lookups) scanned.push_back(lookUp(report.text() + at, key->c_str()));
        const QuoteIndexInUse inUse = report.use();
        for (std::size_t i = 0; i < lookups.size(); ++i)
          ASSERT_EQ(lookUp(report.text() + lookups[i].first, lookups[i].second->c_str()), scanned[i])
              << "key '" << *lookups[i].second << "' from " << lookups[i].first << " in " << text;
      }
}

// The decoders' keys are found through the report's table of them
// (CataloguedKeys): each in its own case, in capitals and in small letters,
// beside look-alikes (a letter changed, one more, the first or the last one
// less, the case bit of a character that is no letter flipped, a space
// after it, which is that bit alone past its end) that the table must not
// take for it, and as values that are not keys.
TEST(QuoteIndex, CataloguedKeysFindWhatAScanFinds) {
  std::mt19937 random(11);
  constexpr std::size_t KeysPerReport = 16;  // a report holds about this many with their look-alikes
  for (std::size_t start = 0; start < CataloguedKeys.size(); start += KeysPerReport) {
    std::vector<std::string> keys;
    std::string text;
    int n = 0;
    const auto add = [&](const std::string &key) { text += "\"" + key + "\":" + std::to_string(n++) + ","; };
    for (std::size_t k = start; k < CataloguedKeys.size() && k < start + KeysPerReport; ++k) {
      const std::string key = CataloguedKeys[k];
      std::string upper = key, lower = key, changed = key;
      for (char &c : upper) c = static_cast<char>(upperAscii(static_cast<unsigned char>(c)));
      for (char &c : lower) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
      changed.back() = changed.back() == 'x' ? 'y' : 'x';
      // The bit that tells a capital from its small letter, flipped in the
      // characters that are not letters ("@type" becomes "`type").
      std::string flipped = key;
      for (char &c : flipped)
        if (lowerAscii(static_cast<unsigned char>(c)) == upperAscii(static_cast<unsigned char>(c))) c ^= 0x20;
      for (const std::string &each :
           {changed, key + "s", key.substr(1), key.substr(0, key.size() - 1), flipped, key + " "}) {
        if (each == key) continue;
        add(each);
        keys.push_back(each);
      }
      text += "\"v\":\"" + key + "\",";
      add(n % 3 == 0 ? upper : n % 3 == 1 ? lower : key);
      add(key);
      keys.push_back(key);
      keys.push_back(upper);
    }
    text.pop_back();
    const IndexedReport report(text);
    ASSERT_EQ(report.length(), text.size());
    ASSERT_NO_FATAL_FAILURE(expectIndexFindsWhatAScanFinds(report, keys, searchOrder(report.length(), random), text));
  }
}

// A value compared with a name where it stands is its copy compared: equal,
// a character more or less, in another case, with control bytes where the
// name has letters, cut at the capacity, a scalar, running to the end of
// the text, empty and absent.
TEST(QuoteIndex, AValueIsANameAsItsCopyIs) {
  const std::vector<std::string> texts{
      R"("v":"L2Trace")",
      R"("v":"L2Trac")",
      R"("v":"L2Trace ")",
      R"("v":"l2trace")",
      "\"v\":\"L2\x01race\"",
      "\"v\":\"L2\x7frace\"",
      R"("v":L2Trace,"w":1)",
      // A string the text's end (a NUL byte) leaves open.
      R"("v":"L2Trace)" + Nul + "\"",
      R"("v":"NET/ROM")",
      R"("v":"INFO ACK","x":1)",
      R"("v":"","x":"L2Trace")",
      R"("w":"L2Trace")",
  };
  constexpr std::array<ValueName, 5> Names{"L2Trace", "NET", "NET/ROM", "INFO ACK", "UI"};
  constexpr std::array<std::size_t, 5> Capacities{0, 2, 3, 7, 80};
  for (const bool fast : {true, false}) {
    useFastPaths(fast);
    for (const std::string &text : texts) {
      const IndexedReport report(text);
      const QuoteIndexInUse inUse = report.use();
      const FoundValue found = json_findValue(report.text(), "v");
      for (const ValueName &name : Names)
        for (const std::size_t capacity : Capacities) {
          Field<80> copy{};
          const bool is =
              json_copyValue(found, copy.data(), capacity) != nullptr && std::string(copy.data()) == name.text;
          ASSERT_EQ(foundValueIsName(found, capacity, name), is)
              << (fast ? "fast" : "plain") << ": '" << name.text << "', capacity " << capacity << " in " << text;
          ASSERT_EQ(foundValueIs(found, capacity, name.text), is)
              << name.text << ", capacity " << capacity << " in " << text;
        }
    }
  }
  useFastPaths(true);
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
  };
  std::mt19937 random(5);
  for (const std::string &text : texts) {
    const IndexedReport report(text);
    // Every cut of the first records, and none.
    std::vector<std::size_t> capacities{1023};
    for (std::size_t c = 1; c <= 70; ++c) capacities.push_back(c);
    for (const std::size_t capacity : capacities) {
      const QuoteIndexInUse inUse = report.use();
      const char *array = json_findArray(report.text(), "nodes");
      ASSERT_NE(array, nullptr);
      std::array<char, 1024> record{};
      for (const char *element = json_getNextArrayElement(array, record.data(), capacity); element != nullptr;
           element = json_getNextArrayElement(element, record.data(), capacity)) {
        const std::string copy(record.data());  // a text the index knows nothing of
        for (const std::size_t from : searchOrder(copy.size(), random))
          for (const std::string &key : lookupKeys)
            ASSERT_EQ(lookUp(record.data() + from, key.c_str()), lookUp(copy.c_str() + from, key.c_str()))
                << "key '" << key << "' from " << from << " in " << copy;
      }
    }
  }
}

// The fields of a record looked up together, in one walk: each as a
// lookup of its key alone finds it, in every record of every text above and
// of the look-alike texts, from every position, cut or whole, and in a
// text the index does not cover.
TEST(QuoteIndex, KeysLookedUpTogetherFindWhatEachFindsAlone) {
  // A report's own fields, as the decoders look them up from its start.
  static constexpr std::array<SearchKey, 10> reportFields{"@type", "port", "srce",  "dest", "isRF",
                                                          "type",  "info", "nodes", "ttl",  "l2Type"};
  static constexpr KeySet reportSet = keySetOf<reportFields>();
  // Fewer keys than a route has, compared with the table's entries at once.
  static constexpr std::array<SearchKey, 3> routeStart{"call", "alias", "via"};
  static constexpr KeySet routeStartSet = keySetOf<routeStart>();
  const KeySet &recordSet = inp3RecordKeys();
  const KeySet &routeSet = nodesRouteKeys();
  std::vector<std::string> texts = lookupTexts;
  texts.push_back(R"("type":"INP3","nodes":[{"call":"GB7RDG","hops":2,"tt":130,"alias":"call","isNode":true},)"
                  R"({"CALL":"G4ZLK-1","Hops" : 3,"tt":"200"},{"alias":"X","call":"Y","isnode":"true"},)"
                  R"({"timestamp":1765771375,"tzMins":-60,"latitude":"5126.12N"},{"tt"},{"hops":}])");
  // Routes whose four keys a walk may read at once, and shapes where it
  // must not: keys in another order or in capitals, a key missing or
  // repeated, a route's key text as a value (with and without a colon
  // after it), another catalogued key among them, white space around a
  // colon, a long value, a key without a value at the end.
  texts.push_back(
      R"("nodes":[{"call":"A1","alias":"B1","via":"C1","qual":1},{"call":"A2","alias":"B2","via":"C2","qual":2},)"
      R"({"qual":3,"via":"C3","CALL":"A3","Alias":"B3"},{"call":"A4","alias":"B4","qual":4},)"
      R"({"call":"A5","call":"A6","alias":"B5","via":"C5","qual":5},{"call":"via","alias":"qual","via":"call",)"
      R"("qual":6},{"call":"A7","type":"x","alias":"B7","via":"C7","qual":7},{"call" :"A8","alias": "B8",)"
      R"("via":"C8","qual":8},{"call":"A9","alias":"B9","via":"C9","qual":9}],"via":"after")");
  texts.push_back(R"("nodes":[{"call":"A1","alias":"B1","via":"C1","qual":1},{"call":"via":"X","alias":"B2","qual":2},)"
                  R"({"call":"A3","alias":"B3","via":"C3","qual":3}])");
  texts.push_back(
      R"("nodes":[{"via":"C1","qual":1,"alias":"B1","call":"A1"},{"call":"A2","alias":"B2","via":"C2","qual":)" +
      std::string(300, '9') + R"(},{"call":"A3","alias":"B3","via":"C3","qual":3}],"call")");
  std::mt19937 random(9);
  for (const KeySet *set : {&recordSet, &routeSet, &routeStartSet, &reportSet})
    for (const std::string &text : texts) {
      const IndexedReport report(text);
      for (const std::size_t capacity : {std::size_t{1023}, std::size_t{7}, std::size_t{30}}) {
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
        std::vector<std::string> elements;
        {
          const QuoteIndexInUse inUse = report.use();
          // From the start of each route in turn, as the NODES walk goes;
          // again, each time going back into the route just read; then from
          // every position.
          for (const std::size_t from : routeStarts(report.text())) check(report.text() + from, text);
          for (const std::size_t from : routeStarts(report.text()))
            for (const std::size_t back : {from, from + 1})
              if (back <= report.length()) check(report.text() + back, text);
          for (const std::size_t from : searchOrder(report.length(), random)) check(report.text() + from, text);
          std::array<char, 1024> record{};
          const char *array = json_findArray(report.text(), "nodes");
          for (const char *element = array != nullptr ? json_getNextArrayElement(array, record.data(), capacity)
                                                      : nullptr;
               element != nullptr; element = json_getNextArrayElement(element, record.data(), capacity)) {
            check(record.data(), record.data());
            elements.emplace_back(record.data());
          }
        }
        for (const std::string &element : elements) check(element.c_str(), element);
      }
    }
}

// What a walk's lookups find in one element: for each key of the set,
// whether it was found, where its value starts in the element and its
// characters as they go into the trace.
struct ElementFields {
  std::uint32_t present = 0;
  std::vector<std::ptrdiff_t> offsets;
  std::vector<std::string> values;
  bool operator==(const ElementFields &) const = default;
};

std::ostream &operator<<(std::ostream &out, const ElementFields &r) {
  out << "{present " << r.present;
  for (std::size_t k = 0; k < r.values.size(); ++k) out << ", " << r.offsets[k] << " '" << r.values[k] << "'";
  return out << "}";
}

// Walks the report's "nodes" array with `capacity` and looks up `set` in
// each element; `inPlace` says whether the walk must have looked its
// elements up where they stand (true, unless an element is cut short) or
// in their copies (false, as the plain twins always do).
std::vector<ElementFields> walkElements(const IndexedReport &report, const KeySet &set, std::size_t capacity,
                                        bool inPlace) {
  std::vector<ElementFields> walked;
  const char *array = json_findArray(report.text(), "nodes");
  if (array == nullptr) return walked;
  std::array<char, 1024> record;
  ArrayWalk walk = json_arrayWalk(array);
  while (const char *element = json_nextArrayElement(walk, record.data(), capacity)) {
    std::array<FoundValue, KeySetCapacity> found;
    ElementFields fields;
    fields.present = json_findElementValues(walk, set, found);
    // An element cut short is looked up in its copy.
    const char *close = std::strchr(element, '}');
    const std::size_t whole = close != nullptr ? static_cast<std::size_t>(close - element) + 1 : std::strlen(element);
    EXPECT_EQ(!walk.copied, inPlace && whole <= capacity) << "element at " << element - report.text();
    const char *start = walk.copied ? record.data() : element;
    for (std::size_t k = 0; k < set.size; ++k) {
      const bool present = (fields.present >> k & 1U) != 0;
      const ValueText value = json_valueText(found[k], capacity);
      fields.offsets.push_back(present ? found[k].value - start : -1);
      std::string shown;
      for (std::size_t i = 0; present && i < value.length; ++i) shown += shownCharacter(value.text[i]);
      fields.values.push_back(shown);
    }
    walked.push_back(fields);
  }
  return walked;
}

// The walk looks an element's keys up where the element stands, bounded by
// its end, instead of in its copy: it finds what the plain twin (the copy,
// scanned) finds, in records cut at every length, with keys missing,
// repeated, used as values, lying between records or past a record's end,
// braces inside strings and unbalanced, and a NUL byte.
TEST(QuoteIndex, AnArrayWalkLooksUpEachElementAsItsCopy) {
  const std::vector<std::string> texts{
      R"("type":"INP3","nodes":[{"call":"GB7RDG","hops":2,"tt":130,"alias":"call","isNode":true},)"
      R"({"CALL":"G4ZLK-1","Hops" : 3,"tt":"200"},{"alias":"X","call":"Y","isnode":"true"},)"
      R"({"timestamp":1765771375,"tzMins":-60,"latitude":"5126.12N","software":"ZkPi","version":"5.1"},)"
      R"({"isBBS":true,"isPMS":false,"isKWChat":"true","isQBChat":true,"isRMS":1,"isDXClUS":true}])",
      // A key repeated in a record, keys as values, keys between records.
      R"("nodes":[{"call":"hops","hops":1,"call":"B","tt":"alias"},"alias":"Q",{"hops":"tt","tt":4},"call",)"
      R"({"alias":"call"}],"tt":9)",
      // Braces inside strings end a record early; nested and unbalanced.
      R"("nodes":[{"call":"}{","hops":2},{"alias":"{x}","tt":3},{"a":{"call":"N"},"hops":4},}}{"call":"U"}])",
      // Keys whose colons or values lie in later records, and an empty record.
      R"("nodes":[{"call"},{:"A"},{},{"hops" "tt"},{  :  7},{"alias":},{"tt":5,"call":"C"}])",
      // A NUL byte ends the text inside a record, which is never closed.
      R"("nodes":[{"tt":5,"call":"B)" + Nul + R"(","hops":1},{"tt":2}],"x":1)",
  };
  std::vector<std::size_t> capacities{1023};
  for (std::size_t c = 0; c <= 100; ++c) capacities.push_back(c);
  for (const KeySet *set : {&inp3RecordKeys(), &nodesRouteKeys()})
    for (const std::string &text : texts) {
      const IndexedReport report(text);
      for (const std::size_t capacity : capacities) {
        useFastPaths(false);
        const std::vector<ElementFields> plain = walkElements(report, *set, capacity, false);
        useFastPaths(true);
        const QuoteIndexInUse inUse = report.use();
        // Twice: the second walk starts before where the first stopped.
        for (int walk = 0; walk < 2; ++walk)
          ASSERT_EQ(walkElements(report, *set, capacity, fastPathsOn()), plain)
              << "walk " << walk << ", capacity " << capacity << " in " << text;
      }
    }
  useFastPaths(true);
}

// Trace text as the sink hands it on.
std::string tapped;
void tapPiece(const char *text, std::size_t length) { tapped.append(text, length); }

// A report of the longest length framed whole, whose last value ends it.
std::string fullReportEndingWith(const std::string &last) {
  const std::string start = R"("a":")", rest = R"(",)";
  return start + std::string(ReportCapacity - 1 - start.size() - rest.size() - last.size(), 'y') + rest + last;
}

// A value found goes into the trace straight from the report (or from an
// array element copied out of it) as the copy that json_copyValue makes
// would be written, and compares as that copy does: cut at every capacity,
// control bytes shown as '.', on the fast paths and on their plain twins,
// and at the very end of the longest report.
TEST(QuoteIndex, AValueWrittenStraightIntoTheTraceIsWhatItsCopyHolds) {
  std::vector<std::string> texts = lookupTexts;
  texts.push_back(
      "\"nodes\":[{\"call\":\"G\x01"
      "B7\x1b[2J\x7f\tR\xc3\xa9"
      "DG-15 and a longer tail of text\","
      "\"alias\":\"\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f\","
      "\"via\":\"\x1f\x1f\",\"qual\":200,\"tt\":\"\x09\x0a\x0b\x0c\x0d\",\"hops\":\"\"},"
      "{\"call\":\"\x80\xff\x01\",\"qual\":-1.5e3,\"via\":\""
      "\xe2\x9c\x93\x1b\"}]");
  texts.push_back(fullReportEndingWith("\"call\":\"G4ZLK\x1b\x7f-15 ends the report\""));
  texts.push_back(fullReportEndingWith("\"qual\":1234567890123456789"));
  texts.push_back(fullReportEndingWith("\"via\":\"\""));
  constexpr std::array<std::size_t, 8> Capacities{0, 1, 2, 7, 9, 16, 40, 2047};
  const std::int32_t savedFlags = TraceFlags;
  TraceFlags |= TRACE_QUIET;
  tapCapture(tapPiece);
  for (const bool fast : {true, false}) {
    useFastPaths(fast);
    for (const std::string &text : texts) {
      const IndexedReport report(text);
      ASSERT_LE(report.length(), ReportCapacity - 1);
      for (const KeySet *set : {&inp3RecordKeys(), &nodesRouteKeys()}) {
        const auto check = [&](const char *at, std::size_t offset) {
          std::array<FoundValue, KeySetCapacity> found;
          json_findValues(at, *set, found);
          for (std::size_t k = 0; k < set->size; ++k)
            for (const std::size_t capacity : Capacities) {
              Field<2047> copy{};
              const bool present = json_copyValue(found[k], copy.data(), capacity) != nullptr;
              TraceText line;
              tapped.clear();
              const std::size_t added = addFoundValue(line, found[k], capacity);
              line.write();
              ASSERT_EQ(tapped, present ? std::string(copy.data()) : std::string())
                  << (fast ? "fast" : "plain") << ": key '" << set->keys[k].text << "' from " << offset << ", capacity "
                  << capacity << " in " << text;
              ASSERT_EQ(added, tapped.size());
              // Compared where it stands, the value is its copy and nothing else.
              const std::string longer = tapped + "x";
              ASSERT_EQ(foundValueIs(found[k], capacity, copy.data()), present);
              ASSERT_FALSE(foundValueIs(found[k], capacity, longer.c_str()));
              if (!tapped.empty()) {
                const std::string shorter = tapped.substr(0, tapped.size() - 1);
                ASSERT_FALSE(foundValueIs(found[k], capacity, shorter.c_str()));
              }
              ASSERT_EQ(foundValueFirst(found[k], capacity), copy[0]);
            }
        };
        const QuoteIndexInUse inUse = report.use();
        for (std::size_t from = 0; from <= report.length(); ++from)
          if (from < 64 || report.length() - from < 64 || from % 61 == 0) check(report.text() + from, from);
        std::array<char, 1024> record{};
        const char *array = json_findArray(report.text(), "nodes");
        for (const char *element = array != nullptr ? json_getNextArrayElement(array, record) : nullptr;
             element != nullptr; element = json_getNextArrayElement(element, record))
          check(record.data(), static_cast<std::size_t>(element - report.text()));
      }
    }
  }
  useFastPaths(true);
  tapCapture(nullptr);
  TraceFlags = savedFlags;
}

TEST(QuoteIndex, AnArrayElementCopyChangedByItsOwnerIsScanned) {
  const IndexedReport report(R"("nodes":[{"call":"GB7RDG","hops":2}],"x":1)");
  const QuoteIndexInUse inUse = report.use();
  std::array<char, 64> record{};
  ASSERT_NE(json_getNextArrayElement(json_findArray(report.text(), "nodes"), record), nullptr);
  record[3] = 'X';  // "call" becomes "cXll"
  EXPECT_EQ(json_findObject(record.data(), "call"), nullptr);
  Field<9> value{};
  ASSERT_NE(json_getValue(record.data(), "cxll", value), nullptr);
  EXPECT_STREQ(value.data(), "GB7RDG");
}

TEST(QuoteIndex, TextOutsideTheIndexedReportIsScanned) {
  const IndexedReport report(R"("port":"1")");
  const QuoteIndexInUse inUse = report.use();
  const std::string other = R"("srce":"A","port":"5")";
  Field<15> port{};
  ASSERT_NE(json_getValue(other.c_str(), "port", port), nullptr);
  EXPECT_STREQ(port.data(), "5");
}

}  // namespace
