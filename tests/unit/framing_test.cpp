// Report framing: how the byte stream is cut into reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "run/framing.h"
#include "run/stream.h"
#include "report/quote_index.h"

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

}  // namespace
