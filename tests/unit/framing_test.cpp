// Report framing: how the byte stream is cut into reports, by the plain
// rules, with re-framing after a drop, and in bulk against the plain rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "report/framing.h"
#include "report/framing_block.h"
#include "report/quote_index.h"

#include "framing_steps.h"

namespace {

// Every report the stream yields, pushed one byte at a time, with
// "<too long>" where one was dropped.
std::vector<std::string> frame(const std::string &stream) {
  static ReportAssembler r;
  r = ReportAssembler{};
  std::vector<std::string> reports;
  frameAll(r, stream, frameByteAtATime, [&](const FramingStep &step) {
    reports.emplace_back(step.outcome == Framing::Report ? r.text.data() : "<too long>");
  });
  return reports;
}

using Reports = std::vector<std::string>;

TEST(Framing, CutsAtTheOutermostBraces) {
  EXPECT_EQ(frame(R"(junk {"a":1} more)"), Reports{R"("a":1)"});
  EXPECT_EQ(frame("{}"), Reports{""});
  EXPECT_EQ(frame(R"({"a":1}{"b":2})"), (Reports{R"("a":1)", R"("b":2)"}));
  EXPECT_EQ(frame(R"({"n":{"m":[{}]}})"), Reports{R"("n":{"m":[{}]})"});
}

TEST(Framing, StringsAndEscapesHideBraces) {
  EXPECT_EQ(frame(R"({"s":"}"})"), Reports{R"("s":"}")"});
  EXPECT_EQ(frame(R"({"s":"\"}"})"), Reports{R"("s":"\"}")"});
  EXPECT_EQ(frame(R"({"s":"\\"})"), Reports{R"("s":"\\")"});
  // Outside strings a backslash hides the next byte too.
  EXPECT_EQ(frame(R"({\}})"), Reports{R"(\})"});
}

TEST(Framing, UnfinishedReportYieldsNothing) {
  EXPECT_EQ(frame(R"({"a":1)"), Reports{});
  EXPECT_EQ(frame(R"({"a":"}})"), Reports{});
}

TEST(Framing, ZeroByteIsStored) {
  const std::string stream("{a\0b}", 5);
  static ReportAssembler r;
  r = ReportAssembler{};
  Framing last = Framing::More;
  for (char c : stream) last = pushByte(r, static_cast<unsigned char>(c));
  ASSERT_EQ(last, Framing::Report);
  EXPECT_EQ(std::string(r.text.data(), 3), std::string("a\0b", 3));
}

TEST(Framing, LongestReportIsWholeAndOneMoreIsDropped) {
  const std::string longest(ReportCapacity - 1, 'x');
  EXPECT_EQ(frame("{" + longest + "}"), Reports{longest});
  // One byte more: dropped; the byte that found the buffer full is read again
  // between reports, so a '{' there starts the next report.
  EXPECT_EQ(frame("{" + longest + "{\"a\":1}"), (Reports{"<too long>", R"("a":1)"}));
  EXPECT_EQ(frame("{" + longest + "y}{\"b\":2}"), (Reports{"<too long>", R"("b":2)"}));
}

TEST(Framing, UnbalancedQuoteCostsAtMostOneBuffer) {
  // The open string would otherwise swallow every report after it.
  const std::string good = R"({"@type":"L2Trace","n":1})";
  constexpr std::size_t count = 400;
  std::string stream = R"({"bad":"oops})";
  for (std::size_t i = 0; i < count; ++i) stream += good;
  const Reports reports = frame(stream);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), "<too long>");
  // Only the reports within one buffer's length of the bad one are lost.
  EXPECT_GE(reports.size(), 1 + count - (ReportCapacity / good.size() + 2));
  EXPECT_EQ(reports.back(), R"("@type":"L2Trace","n":1)");
}

// ---------------------------------------------------------------------------
// Re-framing after a drop (frameStream, endStream).

// Every report the stream yields through frameStream, read `chunk` bytes at
// a time (0: all at once), with "<too long>" where one was dropped; at the
// end the report left open is dropped and its bytes framed again, as
// finishReports does.
Reports reframe(const std::string &stream, std::size_t chunk = 0) {
  static ReportAssembler r;
  r = ReportAssembler{};
  Reports reports;
  const auto take = [&](const unsigned char *data, std::size_t size) {
    for (;;) {
      const FramingStep step = frameStream(r, data, size);
      data += step.used;
      size -= step.used;
      if (step.outcome == Framing::Report)
        reports.emplace_back(r.text.data());
      else if (step.outcome == Framing::TooLong)
        reports.emplace_back("<too long>");
      else
        return;
    }
  };
  const auto *data = reinterpret_cast<const unsigned char *>(stream.data());
  if (chunk == 0) chunk = std::max<std::size_t>(stream.size(), 1);
  for (std::size_t at = 0; at < stream.size(); at += chunk) take(data + at, std::min(chunk, stream.size() - at));
  while (endStream(r)) take(nullptr, 0);
  return reports;
}

// `count` reports of about 120 bytes, numbered from `first`.
Reports goodReports(int first, int count) {
  Reports reports;
  for (int i = first; i < first + count; ++i)
    reports.push_back(R"("@type":"L2Trace","reportFrom":"N)" + std::to_string(i) + R"(","pad":")" +
                      std::string(80, 'x') + "\"");
  return reports;
}
std::string asStream(const Reports &reports) {
  std::string stream;
  for (const std::string &report : reports) stream += "{" + report + "}\n";
  return stream;
}
Reports withDrops(std::size_t drops, const Reports &after) {
  Reports reports(drops, "<too long>");
  reports.insert(reports.end(), after.begin(), after.end());
  return reports;
}

TEST(Reframing, StreamsWithoutDropsFrameAsBefore) {
  const std::string longest(ReportCapacity - 1, 'x');
  for (const std::string &stream :
       {std::string(R"(junk {"a":1} more {"n":{"m":[{}]}}{"s":"}{\"}"}{\}})"), asStream(goodReports(0, 100)),
        "{" + longest + "}{}", std::string("{a\0b}{\"{\"}", 10), std::string("{}}}{{}}")}) {
    EXPECT_EQ(reframe(stream), frame(stream)) << stream.substr(0, 60);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}})
      EXPECT_EQ(reframe(stream, chunk), frame(stream)) << chunk;
  }
}

// The reports' node names, or "-" for a report dropped, in one line.
std::string names(const Reports &reports) {
  std::string line;
  for (const std::string &report : reports) {
    const std::size_t at = report.find("\"reportFrom\":\"");
    line += (report == "<too long>"    ? std::string("-")
             : at == std::string::npos ? "?"
                                       : report.substr(at + 14, report.find('"', at + 14) - at - 14)) +
            " ";
  }
  return line;
}

TEST(Reframing, ReportsSwallowedByAFragmentAreFramedAgain) {
  const Reports good = goodReports(0, 40);  // over 4095 bytes in all
  const Reports few(good.begin(), good.begin() + 5);
  // A fragment of several reports is dropped once for each, each pass
  // starting at the next "{".
  const struct {
    const char *fragment;
    std::size_t drops;
  } fragments[]{{R"({")", 1}, {"{{{{", 4}, {R"({"a":"\)", 1}, {R"({"cut":"half a datag)", 1}, {R"({\"{)", 2}};
  for (const auto &[fragment, drops] : fragments) {
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
      EXPECT_EQ(names(reframe(fragment + asStream(good), chunk)), names(withDrops(drops, good)))
          << fragment << " in reads of " << chunk;
      // Input that ends before the buffer fills: dropped silently, then
      // framed again.
      EXPECT_EQ(names(reframe(fragment + asStream(few), chunk)), names(few)) << fragment << " " << chunk;
    }
  }
}

TEST(Reframing, ReportsInsideADroppedReportAreFramedOnTheirOwn) {
  // The first "{" after the dropped report's brace is a nested object.
  const std::string stream = R"({"n":[{"a":1},{"b":2}],"pad":")" + std::string(ReportCapacity, 'x') + R"("}{"c":3})";
  EXPECT_EQ(reframe(stream), (Reports{"<too long>", R"("a":1)", R"("b":2)", R"("c":3)"}));
}

TEST(Reframing, FramedBytesStayWithinTheBound) {
  // Shapes that drop as many reports as they can: every brace opens a report
  // that outgrows the buffer, or a fragment before every short report.
  const std::string report = asStream(goodReports(0, 1));
  std::vector<std::string> floods{std::string(200000, '{'), "", "", "", ""};
  while (floods[1].size() < 200000) floods[1] += R"({"{})";
  while (floods[2].size() < 200000) floods[2] += R"({")";
  while (floods[3].size() < 200000) floods[3] += "{{{{" + report;
  while (floods[4].size() < 200000) floods[4] += R"({")" + report;
  for (const std::string &flood : floods) {
    static ReportAssembler r;
    r = ReportAssembler{};
    const auto *data = reinterpret_cast<const unsigned char *>(flood.data());
    std::size_t size = flood.size();
    std::size_t used = 0;
    for (;;) {
      const FramingStep step = frameStream(r, data + used, size - used);
      used += step.used;
      if (step.outcome == Framing::More) break;
    }
    while (endStream(r))
      while (frameStream(r, nullptr, 0).outcome != Framing::More) {
      }
    EXPECT_EQ(r.taken, size);
    EXPECT_LE(r.reframed, ReframePasses * size) << flood.substr(0, 20);
  }
  // The brace flood reaches the bound: nearly every byte is framed again by
  // as many passes as allowed.
  static ReportAssembler r;
  r = ReportAssembler{};
  const std::string &braces = floods[0];
  for (;;) {
    const auto taken = static_cast<std::size_t>(r.taken);
    const auto *rest = reinterpret_cast<const unsigned char *>(braces.data()) + taken;
    if (frameStream(r, rest, braces.size() - taken).outcome == Framing::More) break;
  }
  EXPECT_GE(r.reframed, (ReframePasses - 1) * braces.size());
}

// ---------------------------------------------------------------------------
// Bulk framing (frameBytes, and the block step within it) against pushing
// one byte at a time.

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

std::ostream &operator<<(std::ostream &out, const FramingEvent &e) {
  if (e.tooLong) return out << "{dropped}";
  out << "{text '" << e.text << "', quotes at";
  for (const std::uint16_t at : e.quotes) out << ' ' << at;
  return out << ", " << e.indexedQuotes << " indexed" << (e.sawNul ? ", NUL" : "") << "}";
}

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
std::ostream &operator<<(std::ostream &out, const AssemblerState &s) {
  return out << "{depth " << s.depth << (s.escape ? ", escape" : "") << (s.inString ? ", in a string" : "")
             << ", length " << s.length << "}";
}
AssemblerState stateOf(const ReportAssembler &r) { return {r.depth, r.escape, r.inString, r.length}; }

// What framing all of `input` with `frame` does.
std::vector<FramingEvent> eventsOf(ReportAssembler &r, const std::string &input, FrameFunction frame) {
  std::vector<FramingEvent> events;
  frameAll(r, input, frame, [&](const FramingStep &step) {
    events.push_back(step.outcome == Framing::Report ? completed(r, step.length) : dropped());
  });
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
      "{",
      "}",
      "\"",
      "\\",
      std::string(1, '\0'),
      ":",
      ",",
      " ",
      "\n",
      "[",
      "]",
      "x",
      "\\\"",
      "\\\\",
      R"("@type":"L2Trace")",
      R"("port":"1")",
      R"("payload":"text { with } braces")",
      R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"A","dest":"B","l2Type":"UI"})",
      R"("nodes":[{"call":"GB7RDG","qual":200},{"call":"GB7WLN"}])",
      "\xc3\xa9",
      "\x7f\x01",
      "|\x02",
      R"("a":"","b":"","c":"","d":"")",
      R"("""""""""""""""""")"};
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
    const std::vector<FramingEvent> expected = eventsOf(one, input, frameByteAtATime);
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
      const std::vector<FramingEvent> expected = eventsOf(one, input, frameByteAtATime);
      ASSERT_GE(expected.size(), 3U) << piece << " at " << at;
      const std::vector<FramingEvent> got = eventsOf(bulk, input, frameBytes);
      ASSERT_EQ(got, expected) << piece << " at " << at;
      EXPECT_EQ(stateOf(bulk), stateOf(one)) << piece << " at " << at;
    }
  }
}

#if ZELKTRACE_SIMD
// What a block step did with a run: where it stopped, its state, the text
// stored and the quotes noted.
struct StoredRun {
  std::size_t taken;
  std::size_t length;
  std::size_t count;
  unsigned inString;
  std::int32_t depth;
  std::string text;
  std::vector<std::uint16_t> quotes;
  bool operator==(const StoredRun &) const = default;
};

std::ostream &operator<<(std::ostream &out, const StoredRun &run) {
  return out << "taken " << run.taken << ", length " << run.length << ", quotes " << run.count << ", in string "
             << run.inString << ", depth " << run.depth;
}

template <class Set>
StoredRun storeWith(const std::string &input, unsigned inString, std::int32_t depth) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(input.data());
  // Room for the whole last block and the eight places a group writes.
  std::vector<char> out(input.size() + block_framing::Block);
  std::vector<std::uint16_t> quotes(input.size() + block_framing::Group);
  StoreRun run{bytes, 0, 0, inString, depth};
  storeBlocks<Set>(run, bytes + input.size(), out.data(), quotes.data());
  return {static_cast<std::size_t>(run.p - bytes),
          run.length,
          run.count,
          run.inString,
          run.depth,
          std::string(out.data(), run.length),
          std::vector<std::uint16_t>(quotes.begin(), quotes.begin() + static_cast<std::ptrdiff_t>(run.count))};
}

TEST(BulkFraming, EveryInstructionSetStoresTheBlocksTheMachinesSetStores) {
  // The portable eight-byte step against the set this machine takes (which
  // the tests above hold to the byte loop), on noisy streams started in
  // and out of a string, at the report's level and nested.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const std::string input = noisyStream(random, round % 2 == 0).substr(0, 3000);
    for (unsigned inString = 0; inString < 2; ++inString) {
      for (const std::int32_t depth : {1, 1000}) {
        const StoredRun expected = storeWith<simd::Native>(input, inString, depth);
        EXPECT_EQ(storeWith<simd::Portable>(input, inString, depth), expected)
            << "round " << round << ", in string " << inString << ", depth " << depth;
      }
    }
  }
#ifdef ZELKTRACE_NEON_STEP
  // 32-bit ARM: the same streams framed with NEON turned off take the
  // portable step in frameBytes, against the byte loop.
  const bool neon = simd::neonInUse();
  simd::useNeon(false);
  for (int round = 0; round < 10; ++round) {
    const std::string input = noisyStream(random, round % 2 == 0);
    static ReportAssembler one;
    static ReportAssembler bulk;
    one = ReportAssembler{};
    bulk = ReportAssembler{};
    EXPECT_EQ(eventsOf(bulk, input, frameBytes), eventsOf(one, input, frameByteAtATime)) << "round " << round;
  }
  simd::useNeon(neon);
#endif
}
#endif

TEST(BulkFraming, MatchesPushingOneByteAtATimeBetweenReports) {
  // The bulk step opens a report at once when its brace is the next byte or
  // the one after, searches further otherwise, and closes one at the brace
  // its run stopped at: each separator between reports, with the input cut
  // in two at every byte (a cut between a separator's byte and the brace,
  // or just before or after a closing brace), and closing braces in
  // strings, escaped or nested that must not close the report.
  const std::vector<std::string> separators{"", "\n", "\n\n", " x\r\n", "}", "\"", "\\", "]|\x01"};
  const std::vector<std::string> reports{R"({"a":1})", R"({"s":"}"})", R"({"n":{"m":2}})", R"({\}})", R"({})"};
  for (const std::string &separator : separators) {
    std::string input;
    for (const std::string &report : reports) input += report + separator;
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
      static ReportAssembler one;
      static ReportAssembler bulk;
      one = ReportAssembler{};
      bulk = ReportAssembler{};
      const std::vector<FramingEvent> expected = eventsOf(one, input, frameByteAtATime);
      ASSERT_EQ(expected.size(), reports.size()) << "separator '" << separator << "'";
      std::vector<FramingEvent> got = eventsOf(bulk, input.substr(0, cut), frameBytes);
      const std::vector<FramingEvent> rest = eventsOf(bulk, input.substr(cut), frameBytes);
      got.insert(got.end(), rest.begin(), rest.end());
      ASSERT_EQ(got, expected) << "separator '" << separator << "', cut at " << cut;
      EXPECT_EQ(stateOf(bulk), stateOf(one)) << "separator '" << separator << "', cut at " << cut;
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

}  // namespace
