// Golden cases for the report buffer: a report's text holds at most 4095
// characters. A longer one is dropped, named under -W, and the stream
// recovers within one buffer's worth of bytes, whatever the bytes were.
#include <string>

#include "support/golden.h"
#include "support/reports.h"

namespace {

using std::string;
using namespace reports;

constexpr std::size_t MaxReportText = 4095;  // the report buffer less its terminator

const string FullText = textOfLength(MaxReportText, "FULL");

const std::vector<GoldenCase> reportBufferCases{
    {.name = "a report of exactly 4095 characters is whole and decoded",
     .args = {"-c", "-l", "-W"},
     .input = "{" + FullText + "}" + report(),
     .output = trace("FULL") + trace()},
    {.name = "a report of 4095 characters is shown raw in full on screen and in the capture",
     .args = {"-c", "-l", "-j", "-o", "@CAPTURE"},
     .input = "{" + FullText + "}",
     .output = "Capturing traces to file '@CAPTURE'\nIncluding JSON data\n" + FullText + "\n" + trace("FULL"),
     .capture = "Including JSON data\n" + FullText + "\n" + trace("FULL")},
    {.name = "a report of 4096 characters is dropped and the next one decoded",
     .args = {"-c", "-l"},
     .input = "{" + textOfLength(MaxReportText + 1, "LONG") + "}" + report(),
     .output = trace()},
    {.name = "a dropped report is named under -W",
     .args = {"-c", "-l", "-W"},
     .input = "{" + textOfLength(MaxReportText + 1, "LONG") + "}" + report(),
     .output = "[report too long]\n" + trace()},
    {.name = "a report far past the buffer is dropped once",
     .args = {"-c", "-l", "-W"},
     .input = "{" + textOfLength(20000, "LONG") + "}" + report(),
     .output = "[report too long]\n" + trace()},
    {.name = "a report too long for the buffer is dropped, the next is decoded",
     .args = {"-c", "-l", "-W"},
     .input = ui(R"("pad":")" + string(MaxReportText, 'x') + "\"") + ui(),
     .output = "[report too long]\n" + trace()},
    // The "{" that finds the buffer full is read again between reports, so
    // it opens the next report.
    {.name = "the brace that finds the buffer full starts the next report",
     .args = {"-c", "-l", "-W"},
     .input = R"({"x":")" + string(MaxReportText - 5, 'y') + report("NEXT") + report(),
     .output = "[report too long]\n" + trace("NEXT") + trace()},
    // 38 reports of 120 bytes follow an unbalanced quote, which keeps them
    // in one string. The buffer fills at byte 4090 of the reports: inside
    // report 34 (numbered from 0, "N44"), whose remaining bytes are skipped
    // between reports. Reports 35 to 37 are decoded.
    {.name = "an unbalanced quote loses at most one buffer of reports",
     .args = {"-c", "-l", "-W"},
     .input = [] {
       string in = R"({"x":")";
       for (int i = 0; i < 38; ++i) {
         string r = report("N" + std::to_string(10 + i));
         in += r.insert(r.size() - 2, 120 - r.size(), ' ');  // 120 bytes each
       }
       return in;
     }(),
     .output = "[report too long]\n" + trace("N45") + trace("N46") + trace("N47")},
    // 100000 opening braces: each buffer's worth is dropped in turn (24
    // times), the last 1695 are closed by the closing braces that follow and
    // make one report without a record type; the surplus is skipped.
    {.name = "nesting far past the buffer is dropped in pieces and decoding resumes",
     .args = {"-c", "-l", "-W"},
     .input = string(100000, '{') + string(100000, '}') + report(),
     .output = [] {
       string out;
       for (int i = 0; i < 24; ++i) out += "[report too long]\n";
       return out + "[missing '@type']\n" + trace();
     }()},
    {.name = "deep nesting inside the buffer stays in the report",
     .args = {"-c", "-l", "-W"},
     .input = "{" + fields("DEEP", R"(,"n":)" + string(1900, '{') + string(1900, '}')) + "}" + report(),
     .output = trace("DEEP") + trace()},
    {.name = "thousands of braces inside strings do not count",
     .args = {"-c", "-l", "-W"},
     .input = "{" + fields("G4ZLK", R"(,"s":")" + string(1500, '}') + R"(","ptcl":"DATA","info":")" +
                                        string(2000, '{') + "\"") +
              "}" + report("NEXT"),
     .output = "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI> DATA:\n    " + string(1023, '{') + "\n" +
               trace("NEXT")},
};
ZELK_GOLDEN_SUITE(ReportBuffer, reportBufferCases);

}  // namespace
