// Golden cases for the run as a whole: when to colour (--colour, NO_COLOR,
// -c), how many traces (--count), the summary line of --stats, and the
// reports saved as read (--save-reports).
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/reports.h"

namespace {

using reports::frame;
using reports::textOfLength;

// Strings at namespace scope are initialised from top to bottom within one source file, so this
// must stay above Green and the cases built from it.
const std::string Esc = "\x1b";
// No reset sequence is expected after a coloured trace: the colour goes in front, and the output
// ends with the trace's own line break.
const std::string Green = Esc + "[92m";

// A frame received on a radio port: green when coloured.
const std::string Received =
    R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"G4KVM","dest":"GB7RDG","l2Type":"UI","dirn":"rcvd","isRF":true,"time":3723})"
    "\n";
// The time 3723 in Received is 3600 + 2 * 60 + 3 seconds, hence 01:02:03. The port stands in
// parentheses, and the direction rcvd becomes the R after it.
const std::string Trace = "01:02:03 G4ZLK(2)R G4KVM>GB7RDG <UI>\n";

// The end of every line about a bad option.
const std::string TryHelp = "; try 'zelktrace --help'\n";

// Each case made here reads the same report, Received, and expects no errors, so only the Green
// prefix can differ. An option that changes the text or writes errors needs a case written out in
// full.
GoldenCase coloured(const std::string &name, std::vector<std::string> args, bool colour,
                    std::vector<std::string> environment = {}) {
  // Putting -l in front keeps the options under test in their given order, which matters where the
  // last --colour decides.
  args.insert(args.begin(), "-l");
  return {.name = name,
          .args = args,
          .input = Received,
          .output = (colour ? Green : "") + Trace,
          .errors = "",
          .environment = environment};
}

// Precedence pinned down here: -c wins wherever it stands, otherwise the last --colour decides,
// and --colour=always beats NO_COLOR, which counts only when not empty. The palette case goes
// through received, sent and no direction, first with isRF true and then false, and ends with a
// frame that has neither field. In ZELKTRACE_COLOURS, the refused rs part leaves sent radio frames
// at the palette's 170;0;0, the empty part between two colons passes without a message, and un=
// yields a sequence without parameters.
const std::vector<GoldenCase> colourCases{
    coloured("on by default", {}, true),
    coloured("--colour alone is always", {"--colour"}, true),
    coloured("--colour=always", {"--colour=always"}, true),
    coloured("--color=always", {"--color=always"}, true),
    coloured("--colour=never", {"--colour=never"}, false),
    coloured("--colour=auto, standard output being a file here", {"--colour=auto"}, false),
    coloured("--colo, a prefix of both spellings", {"--colo=never"}, false),
    coloured("the last --colour decides", {"--colour=never", "--color=always"}, true),
    coloured("-c before --colour=always turns it off", {"-c", "--colour=always"}, false),
    coloured("-c after --colour turns it off", {"--colour", "-c"}, false),
    coloured("NO_COLOR turns it off", {}, false, {"NO_COLOR=1"}),
    coloured("an empty NO_COLOR does not", {}, true, {"NO_COLOR="}),
    coloured("--colour=always wins over NO_COLOR", {"--colour=always"}, true, {"NO_COLOR=1"}),
    coloured("--colour alone wins over NO_COLOR", {"--colour"}, true, {"NO_COLOR=1"}),
    coloured("--colour=auto under NO_COLOR, on a file", {"--colour=auto"}, false, {"NO_COLOR=1"}),
    {.name = "--colour takes its word only after '='",
     .args = {"-l", "--colour", "never"},
     .input = Received,
     .output = Green + Trace,
     .errors = "zelktrace: ignoring 'never': reports are read on standard input\n"},
    {.name = "no colour for the capture either under --colour=never",
     .args = {"-l", "-C", "--colour=never", "-o", "@CAPTURE"},
     .input = Received,
     .output = "Capturing traces to file '@CAPTURE'\n" + Trace,
     .capture = Trace,
     .errors = ""},
    {.name = "the light palette, by port kind and direction",
     .args = {"-l", "--palette=light"},
     .input = Received + frame("A", "B", "UI", R"("dirn":"sent","isRF":true)") +
              frame("A", "B", "UI", R"("isRF":true)") + frame("A", "B", "UI", R"("dirn":"rcvd","isRF":false)") +
              frame("A", "B", "UI", R"("dirn":"sent","isRF":false)") + frame("A", "B", "UI", R"("isRF":false)") +
              frame("A", "B", "UI"),
     .output = Esc + "[38;2;0;110;0m" + Trace + Esc + "[38;2;170;0;0m01:02:03 G4ZLK(2)S A>B <UI>\n" + Esc +
               "[38;2;130;90;0m01:02:03 G4ZLK(2)  A>B <UI>\n" + Esc + "[38;2;0;100;100m01:02:03 G4ZLK(2)R A>B <UI>\n" +
               Esc + "[38;2;140;40;90m01:02:03 G4ZLK(2)S A>B <UI>\n" + Esc +
               "[38;2;0;60;170m01:02:03 G4ZLK(2)  A>B <UI>\n" + Esc + "[0m01:02:03 G4ZLK(2)  A>B <UI>\n",
     .errors = ""},
    {.name = "ZELKTRACE_COLOURS sets a role over the palette; a part not of its form is said and left out",
     .args = {"-l", "--palette=light"},
     .input = Received + frame("A", "B", "UI", R"("dirn":"sent","isRF":true)") + frame("A", "B", "UI"),
     .output = Esc + "[1;32m" + Trace + Esc + "[38;2;170;0;0m01:02:03 G4ZLK(2)S A>B <UI>\n" + Esc +
               "[m01:02:03 G4ZLK(2)  A>B <UI>\n",
     .errors = "zelktrace: ZELKTRACE_COLOURS: ignoring 'rs=31m\x1b[2J': a key (rr rs ro nr ns no un), '=' and SGR "
               "parameters such as 1;32\n"
               "zelktrace: ZELKTRACE_COLOURS: ignoring 'zz=1': a key (rr rs ro nr ns no un), '=' and SGR parameters "
               "such as 1;32\n",
     .environment = {"ZELKTRACE_COLOURS=rr=1;32:rs=31m\x1b[2J::zz=1:un="}},
    coloured("ZELKTRACE_COLOURS changes nothing without colour", {"-c"}, false, {"ZELKTRACE_COLOURS=rr=1"}),
    {.name = "an unknown palette ends the run before anything is written",
     .args = {"--palette=white"},
     .input = Received,
     .output = "",
     .status = 1,
     .wholeOutput = true,
     .errors = "zelktrace: invalid argument 'white' for '--palette': dark or light" + TryHelp},
    {.name = "an unknown WHEN ends the run before anything is written",
     .args = {"--colour=yes", "-o", "@CAPTURE"},
     .input = Received,
     .output = "",
     .status = 1,
     .wholeOutput = true,
     .errors = "zelktrace: invalid argument 'yes' for '--colour': always, auto or never" + TryHelp},
};
ZELK_GOLDEN_SUITE(Colour, colourCases);

// Frames of each type, so that a filter can drop some of them.
std::string framesOfTypes(const std::vector<std::string> &types) {
  std::string input;
  for (std::size_t i = 0; i < types.size(); ++i) input += frame("N" + std::to_string(i), "B", types[i]);
  return input;
}
// `i` is the position in the list given to framesOfTypes, not the number of the output line: with
// UI frames dropped, the second trace can be traceOf(3, "RR").
std::string traceOf(std::size_t i, const std::string &type) {
  return "01:02:03 G4ZLK(2)  N" + std::to_string(i) + ">B <" + type + ">\n";
}

// A lambda called on the spot lets a loop fill the list while the list itself stays const. In the
// case with -u, N0 and N2 are UI and do not count, so N1 and N3 make up the two and N4 is not
// shown.
const std::vector<GoldenCase> countCases = [] {
  std::vector<GoldenCase> cases{
      {.name = "--count=2 ends the run after two traces",
       .args = {"-cl", "--count=2"},
       .input = framesOfTypes({"I", "RR", "UA"}),
       .output = traceOf(0, "I") + traceOf(1, "RR"),
       .errors = ""},
      {.name = "traces are counted, not reports",
       .args = {"-cl", "-u", "--count", "2"},
       .input = framesOfTypes({"UI", "I", "UI", "RR", "UA"}),
       .output = "Not showing UI frames\n" + traceOf(1, "I") + traceOf(3, "RR"),
       .errors = ""},
      {.name = "fewer traces than the count: the input's end ends the run",
       .args = {"-cl", "--count=5"},
       .input = framesOfTypes({"I", "RR"}),
       .output = traceOf(0, "I") + traceOf(1, "RR"),
       .errors = ""},
      {.name = "the capture holds the counted traces",
       .args = {"-cl", "--count=1", "-o", "@CAPTURE"},
       .input = framesOfTypes({"I", "RR"}),
       .output = "Capturing traces to file '@CAPTURE'\n" + traceOf(0, "I"),
       .capture = traceOf(0, "I"),
       .errors = ""},
  };
  // A count must be a whole number of traces from 1 up: anything else ends
  // the run at once, before the banner and the capture file.
  for (const std::string bad : {"0", "-1", "x", "", "1x", " 1", "99999999999999999999"})
    cases.push_back({.name = "invalid count " + std::to_string(cases.size()) + ": '" + bad + "'",
                     .args = {"-cl", "--count=" + bad, "-o", "@CAPTURE"},
                     .input = framesOfTypes({"I"}),
                     .output = "",
                     .status = 1,
                     .wholeOutput = true,
                     .errors = "zelktrace: invalid count '" + bad + "': a whole number of traces from 1 up" + TryHelp});
  // The refused counts include text after a digit, a space before it and a number above what 64
  // bits hold. Each name takes the list's size before its own case is added, so they run from 4,
  // after the four fixed cases, to 10.
  return cases;
}();
ZELK_GOLDEN_SUITE(TraceCount, countCases);

// `count` and the word for one or for many.
std::string counted(std::size_t count, const std::string &one, const std::string &many) {
  // Zero takes the plural, as in "0 bytes"; only exactly 1 takes the singular.
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The numbers are printed as given, so the caller has to make traced, filtered, other and tooLong
// add up to reports, as in 6 = 1 + 1 + 3 + 1.
std::string summaryLine(std::size_t bytes, int reports, int traced, int filtered, int other, int tooLong,
                        std::size_t captured) {
  // counted takes a size_t, so the int counts are converted here; they must not be negative, since
  // -1 would become a huge number.
  const auto n = [](int count) { return static_cast<std::size_t>(count); };
  return "zelktrace: read " + counted(bytes, "byte", "bytes") + ", " + counted(n(reports), "report", "reports") + ": " +
         std::to_string(traced) + " traced, " + std::to_string(filtered) + " filtered out, " +
         counted(n(other), "not an L2 trace report or incomplete", "not L2 trace reports or incomplete") + ", " +
         std::to_string(tooLong) + " too long; captured " + counted(captured, "byte", "bytes") + "\n";
}

// One report of every kind: traced, filtered out by -u, without a record
// type, of another record type, without a mandatory field, and too long.
const std::string EveryKind = frame("N0", "B", "I") + frame("N1", "B", "UI") + R"({"reportFrom":"G4ZLK"})" +
                              R"({"@type":"Status","reportFrom":"G4ZLK"})" +
                              R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"A","dest":"B"})" + "{" +
                              textOfLength(5000, "G4ZLK") + "}\n";
const std::string EveryKindShown = "Not showing UI frames\n" + traceOf(0, "I");

// Three reports in EveryKind count as other: no record type, type Status, and no l2Type. Under -r
// with a different node, both complete frames are filtered out, 2 in place of 1. With --count=1
// the bytes are those of the whole input although a single report is counted.
const std::vector<GoldenCase> summaryCases{
    {.name = "every kind of report, the bytes read and captured",
     .args = {"-cl", "-u", "--stats", "-o", "@CAPTURE"},
     .input = EveryKind,
     .output = "Capturing traces to file '@CAPTURE'\n" + EveryKindShown,
     .capture = EveryKindShown,
     .errors = summaryLine(EveryKind.size(), 6, 1, 1, 3, 1, EveryKindShown.size())},
    // Reports from other nodes are dropped before most of their fields are
    // looked up; one that lacks a mandatory field is still counted as such.
    {.name = "under -r without -W, a report without a mandatory field is incomplete",
     .args = {"-cl", "-r", "G4ZEL-3", "--stats"},
     .input = EveryKind,
     .output = "Showing reports from node 'G4ZEL-3' only\n",
     .errors = summaryLine(EveryKind.size(), 6, 0, 2, 3, 1, 0)},
    {.name = "empty input",
     .args = {"-cl", "--stats"},
     .input = "",
     .output = "",
     .errors = summaryLine(0, 0, 0, 0, 0, 0, 0)},
    {.name = "after the last trace --count asked for",
     .args = {"-cl", "--stats", "--count=1"},
     .input = framesOfTypes({"I", "RR"}),
     .output = traceOf(0, "I"),
     .errors = summaryLine(framesOfTypes({"I", "RR"}).size(), 1, 1, 0, 0, 0, 0)},
    {.name = "nothing without --stats when standard error is no terminal",
     .args = {"-cl"},
     .input = "not a report\n",
     .output = "",
     .errors = ""},
};
ZELK_GOLDEN_SUITE(Summary, summaryCases);

// --save-reports: every report as read, its bytes between the braces kept
// exactly (white space, a nested object, a brace and a quote in a string, a
// line break), before any filter and whatever its type, one to a line; the
// text between reports and a report never closed are not kept.
const std::string Other = R"({"@type":"L2Trace","reportFrom":"GB7RDG","port":"1","srce":"A","dest":"B","l2Type":"UI"})";
// The backslashes leave an escaped quote inside the JSON string. Taken for the string's end, it
// would make the next brace open another object, and the report would not be seen to close.
const std::string Odd = "{ \"@type\" : \"Other\", \"x\":{\"s\":\"} \\\" {\"},\n \"y\":1}";
// Cutting the line break off Received makes two reports touch; the capture still has each on its
// own line, so the break is added on saving, not copied. Only Received is traced: Other comes from
// GB7RDG, which -r leaves out, and Odd is of another type.
const std::vector<GoldenCase> savedReportCases{
    {.name = "every report as read, before the filters",
     .args = {"-c", "-l", "-r", "G4ZLK", "--save-reports=@CAPTURE"},
     .input = "noise " + Received.substr(0, Received.size() - 1) + Other + "\n\n" + Odd + "{\"@type\":\"L2Trace\"",
     .output = "Saving reports to file '@CAPTURE'\nShowing reports from node 'G4ZLK' only\n" + Trace,
     .capture = Received + Other + "\n" + Odd + "\n"},
    {.name = "a saved reports file that cannot be opened ends the run",
     .args = {"--save-reports=/nonexistent/dir/saved.json"},
     .input = Received,
     .output = "Can't open saved reports file '/nonexistent/dir/saved.json'\n",
     .status = 255,
     .errors = "zelktrace: can't open saved reports file '/nonexistent/dir/saved.json': No such file or directory\n"},
};
ZELK_GOLDEN_SUITE(SavedReports, savedReportCases);

}  // namespace
