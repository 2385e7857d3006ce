// Report framing: how the byte stream is cut into reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/settings.h"
#include "report/framing.h"
#include "report/quote_index.h"
#include "run/stream.h"

namespace {

// Every report the stream yields, with "<too long>" where one was dropped.
std::vector<std::string> frame(const std::string &stream) {
  static ReportAssembler r;
  r = ReportAssembler{};
  std::vector<std::string> reports;
  for (std::size_t i = 0; i < stream.size();) {
    switch (pushByte(r, static_cast<unsigned char>(stream[i]))) {
      case Framing::More:
        ++i;
        break;
      case Framing::Report:
        ++i;
        reports.emplace_back(r.text.data());
        break;
      case Framing::TooLong:
        reports.emplace_back("<too long>");
        break;
    }
  }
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
      if (step.outcome == Framing::Report) reports.emplace_back(r.text.data());
      else if (step.outcome == Framing::TooLong) reports.emplace_back("<too long>");
      else return;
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
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) EXPECT_EQ(reframe(stream, chunk), frame(stream)) << chunk;
  }
}

// The reports' node names, or "-" for a report dropped, in one line.
std::string names(const Reports &reports) {
  std::string line;
  for (const std::string &report : reports) {
    const std::size_t at = report.find("\"reportFrom\":\"");
    line += (report == "<too long>" ? std::string("-")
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

}  // namespace
