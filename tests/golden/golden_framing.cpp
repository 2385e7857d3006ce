// Golden cases for the report stream: how input bytes are cut into reports,
// and the report buffer. A report's text holds at most 4095 characters; a
// longer one is dropped, named under -W, and the stream recovers within one
// buffer's worth of bytes, whatever the bytes were.
#include <string>

#include "support/golden.h"
#include "support/reports.h"

namespace {

using std::string;
using namespace reports;

constexpr std::size_t MaxReportText = 4095;  // the report buffer less its terminator

// ---------------------------------------------------------------------------
// Reports are cut from the stream at their outermost braces; braces inside
// strings or after a backslash do not count, text between reports is
// ignored, and a report or string left open at the end of input is dropped.

const std::vector<GoldenCase> framingCases{
    {.name = "text around and between reports is ignored",
     .args = {"-c", "-l"},
     .input = "noise " + ui().substr(0, ui().size() - 1) + " trailing {" + "\n",
     .output = "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"},
    {.name = "back to back, nested objects and braces inside strings",
     .args = {"-c", "-l", "-j"},
     .input =
         R"({"@type":"L2Trace","n":{"b":{}},"s":"}{","q":"x\"}","reportFrom":"N0","port":"1","srce":"A","dest":"B","l2Type":"UI","time":0}{"@type":"L2Trace","reportFrom":"N1","port":"1","srce":"A","dest":"B","l2Type":"UI","x":"\\","time":0})",
     .output =
         "Including JSON data\n"
         R"("@type":"L2Trace","n":{"b":{}},"s":"}{","q":"x\"}","reportFrom":"N0","port":"1","srce":"A","dest":"B","l2Type":"UI","time":0)"
         "\n"
         "00:00:00 N0(1)  A>B <UI>\n"
         R"("@type":"L2Trace","reportFrom":"N1","port":"1","srce":"A","dest":"B","l2Type":"UI","x":"\\","time":0)"
         "\n"
         "00:00:00 N1(1)  A>B <UI>\n"},
    {.name = "a report left open at end of input is dropped",
     .args = {"-c", "-l"},
     .input = ui() + R"({"@type":"L2Trace","reportFrom":"N0","port":"1","srce":"A","dest":"B","l2Type":"UI")",
     .output = "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"},
    {.name = "a string left open at end of input is dropped silently",
     .args = {"-c", "-l", "-W"},
     .input = report() + R"({"@type":"L2Trace","reportFrom":"N)",
     .output = trace()},
    // Dropped without a message, then framed again from its first inner
    // "{": that object is left open too, and the one inside it is a report
    // of its own, without a record type.
    {.name = "an object left open at end of input is dropped silently and framed again",
     .args = {"-c", "-l", "-W"},
     .input = report() + "{" + fields("OPEN", R"(,"n":{"a":{"b":1})"),
     .output = trace() + "[missing '@type']\n"},
    {.name = "reports after a fragment are decoded when the input ends",
     .args = {"-c", "-l", "-W"},
     .input = "{\"" + report("N1") + report("N2") + "{{" + report("N3"),
     .output = trace("N1") + trace("N2") + trace("N3")},
    {.name = "a backslash as the last byte inside a report",
     .args = {"-c", "-l", "-W"},
     .input = report() + "{" + fields("OPEN", R"(,"x":"\)"),
     .output = trace()},
    {.name = "a backslash as the last byte between reports",
     .args = {"-c", "-l", "-W"},
     .input = report() + "\\",
     .output = trace()},
    // The backslash hides the closing brace, so the next report nests inside
    // this one until a further closing brace ends both; the first occurrence
    // of each key is the outer report's.
    {.name = "a backslash before the closing brace holds the report open",
     .args = {"-c", "-l", "-j"},
     .input = "{" + fields("OUTER", R"(,"z":1\)") + "}" + report("INNER") + "}" + report(),
     .output = "Including JSON data\n" + fields("OUTER", R"(,"z":1\)") + "}" + report("INNER") + "\n" + trace("OUTER") +
               fields() + "\n" + trace()},
};
ZELK_GOLDEN_SUITE(Framing, framingCases);

// ---------------------------------------------------------------------------
// The report buffer.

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
    // in one string. The buffer fills at byte 4090 of the reports, inside
    // report 34 ("N44"); framing starts again at report 0, the first "{"
    // after the dropped one's, and every report is decoded, N44 with the
    // rest of its bytes from the input.
    {.name = "an unbalanced quote costs only its own report",
     .args = {"-c", "-l", "-W"},
     .input =
         [] {
           string in = R"({"x":")";
           for (int i = 0; i < 38; ++i) {
             string r = report("N" + std::to_string(10 + i));
             in += r.insert(r.size() - 2, 120 - r.size(), ' ');  // 120 bytes each
           }
           return in;
         }(),
     .output =
         [] {
           string out = "[report too long]\n";
           for (int i = 0; i < 38; ++i) out += trace("N" + std::to_string(10 + i));
           return out;
         }()},
    // 100000 opening braces: each stretch of 4096 is dropped as read, then
    // four times more by the passes that frame it again, each pass's report
    // beginning one brace later and dropped one brace later; the bound then
    // forbids a fifth pass, and framing goes on with the next brace, which
    // starts the next stretch (24 stretches, 120 drops). The last report
    // begun is closed by the closing braces that follow and has no record
    // type; the surplus is skipped.
    {.name = "nesting far past the buffer is dropped in pieces and decoding resumes",
     .args = {"-c", "-l", "-W"},
     .input = string(100000, '{') + string(100000, '}') + report(),
     .output =
         [] {
           string out;
           for (int i = 0; i < 120; ++i) out += "[report too long]\n";
           return out + "[missing '@type']\n" + trace();
         }()},
    {.name = "deep nesting inside the buffer stays in the report",
     .args = {"-c", "-l", "-W"},
     .input = "{" + fields("DEEP", R"(,"n":)" + string(1900, '{') + string(1900, '}')) + "}" + report(),
     .output = trace("DEEP") + trace()},
    {.name = "thousands of braces inside strings do not count",
     .args = {"-c", "-l", "-W"},
     .input =
         "{" +
         fields("G4ZLK", R"(,"s":")" + string(1500, '}') + R"(","ptcl":"DATA","info":")" + string(2000, '{') + "\"") +
         "}" + report("NEXT"),
     .output = "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI> DATA:\n    " + string(1023, '{') + "\n" + trace("NEXT")},
};
ZELK_GOLDEN_SUITE(ReportBuffer, reportBufferCases);

// ---------------------------------------------------------------------------
// Re-framing: after a report is dropped, framing starts again at the first
// "{" after its opening brace, so the good reports a fragment swallowed are
// decoded as they would be on their own.

// report(from) padded with spaces to `size` bytes.
string paddedReport(const string &from, std::size_t size) {
  string r = report(from);
  return r.insert(r.size() - 2, size - r.size(), ' ');
}

const std::vector<GoldenCase> reframingCases{
    {.name = "a report cut short costs only itself",
     .args = {"-c", "-l", "-W"},
     .input =
         [] {
           string in = R"({"@type":"L2Trace","reportFrom":"CUT","port":"2","ptcl":"DATA","info":"half a datag)";
           for (int i = 0; i < 40; ++i) in += report("N" + std::to_string(10 + i));
           return in;
         }(),
     .output =
         [] {
           string out = "[report too long]\n";
           for (int i = 0; i < 40; ++i) out += trace("N" + std::to_string(10 + i));
           return out;
         }()},
    // Each fragment holds the reports after it in strings until it is
    // dropped; framing again from the report after it decodes that one, and
    // the next fragment is dropped in its turn. The last three are still
    // open when the input ends (the buffer holds almost four reports), so
    // they are dropped without a message.
    {.name = "a stray fragment between every two reports",
     .args = {"-c", "-l", "-W"},
     .input =
         [] {
           string in = paddedReport("N10", 1100);
           for (int i = 1; i < 12; ++i) in += "{\"" + paddedReport("N" + std::to_string(10 + i), 1100);
           return in;
         }(),
     .output =
         [] {
           string out = trace("N10");
           for (int i = 1; i < 12; ++i)
             out += (i < 9 ? "[report too long]\n" : "") + trace("N" + std::to_string(10 + i));
           return out;
         }()},
    // The outer report is too long; framing it again starts at the broken
    // object inside it, which is dropped in turn, and then at the reports
    // that follow that object.
    {.name = "a broken report inside a report that is itself too long",
     .args = {"-c", "-l", "-W"},
     .input = "{" +
              fields("OUTER", R"(,"list":[{"a":"cut)" + report("IN1") + report("IN2") + R"(],"pad":")" +
                                  string(4200, 'x') + "\"") +
              "}" + report("AFTER"),
     .output = "[report too long]\n[report too long]\n" + trace("IN1") + trace("IN2") + trace("AFTER")},
};
ZELK_GOLDEN_SUITE(Reframing, reframingCases);

}  // namespace
