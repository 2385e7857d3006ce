// Golden cases for the command line: help, options, status lines and the
// capture file.
#include <string>

#include "support/golden.h"

namespace {

const std::string Help =
    "Usage: zelktrace [options]\n"
    "\n"
    "Options:\n"
    "\n"
    "   -3              Don't trace NetRom layer 3 or above\n"
    "   -4              Don't trace NetRom layer 4 or above\n"
    "   -a <callsign>   Show ALL frames to or from <callsign>\n"
    "   -c              Don't colourise the traces\n"
    "   -C              Include colour information in capture file\n"
    "   -f <callsign>   Show only frames addressed FROM <callsign>\n"
    "   -h              Show this message and exit\n"
    "   -H              Show header on separate line to trace\n"
    "   -i              Don't trace contents of INP3 routing unicasts\n"
    "   -j              Show the raw JSON before each trace\n"
    "   -k              Don't show L3RTT info field\n"
    "   -l              Suppress blank line between traces\n"
    "   -n              Don't trace contents of NetRom nodes broadcasts\n"
    "   -o <file>       Output trace to <file>\n"
    "   -p <portnum>    Show reports only from <portnum>\n"
    "   -P <protocol>   Show only frames with this L3 protocol\n"
    "   -q              No display when capturing to file (quiet)\n"
    "   -r <callsign>   Show reports only from <callsign>\n"
    "   -s              Suppress time stamp\n"
    "   -t <callsign>   Show only frames addressed TO <callsign>\n"
    "   -T <frametype>  Show only this AX25 frametype, e.g. \"-T UI\"\n"
    "   -u              Don't display UI frames\n"
    "   -w <width>      Display width (default 80 cols)\n"
    "   -W              Enable warnings of missing/bad JSON fields\n"
    "\n";

const std::string Esc = "\x1b";

// A received RF frame at 01:02:03, and one that has no record type.
const std::string Report =
    R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"G4KVM","dest":"GB7RDG","l2Type":"UI","dirn":"rcvd","isRF":true,"time":3723})"
    "\n";
const std::string Trace = "01:02:03 G4ZLK(2)R G4KVM>GB7RDG <UI>\n";
const std::string Untyped = R"({"reportFrom":"G4ZLK"})";

// "/./././..." : makes a path to the capture file longer than 255 characters.
const std::string Hops = [] {
  std::string hops = "/";
  for (int i = 0; i < 150; ++i) hops += "./";
  return hops;
}();

// The line that says a word on the command line is ignored.
std::string Ignoring(const std::string &word) {
  return "zelktrace: ignoring '" + word + "': reports are read on standard input\n";
}

const std::vector<GoldenCase> cliCases{
    {.name = "help", .args = {"-h"}, .input = Report, .output = Banner + Help, .wholeOutput = true},
    {.name = "help ends the run before anything else happens",
     .args = {"-s", "-o", "@CAPTURE", "-h", "-r", "X"},
     .input = Report,
     .output = Banner + Help,
     .wholeOutput = true},
    {.name = "no arguments: hint line, then defaults",
     .args = {},
     .input = Report,
     .output = Esc + "[92m\n" + Trace},
    {.name = "every status line, in order",
     .args = {"-3", "-4", "-i", "-j", "-k", "-n", "-s", "-u", "-P", "NET/ROM", "-T", "I", "-a", "G1AAA",
              "-t", "G2BBB", "-f", "G3CCC", "-p", "-7", "-r", "GB7RDG"},
     .input = "",
     .output = "Showing reports from node 'GB7RDG' only\n"
               "Showing frames to/from port (-7) only\n"
               "Showing frames with L2 source call 'G3CCC' only\n"
               "Showing frames with L2 destination call 'G2BBB' only\n"
               "Showing frames to/from L2 call 'G1AAA' only\n"
               "Showing 'I' frames only\n"
               "Showing frames with L3 protocol 'NET/ROM' only\n"
               "Not showing UI frames\n"
               "Not decoding NODES broadcasts\n"
               "Not decoding INP3 unicasts\n"
               "Not decoding NetRom Layer 3 or above\n"
               "Not decoding NetRom Layer 4 or above\n"
               "Not showing L3RTT frame contents\n"
               "Including JSON data\n"
               "Time stamp disabled\n"},
    {.name = "a long call sign is cut to 15 characters, also for matching",
     .args = {"-c", "-l", "-rABCDEFGHIJKLMNOPQRST"},
     .input = R"({"@type":"L2Trace","reportFrom":"ABCDEFGHIJKLMNOXYZ","port":"1","srce":"A","dest":"B","l2Type":"UI","time":0})",
     .output = "Showing reports from node 'ABCDEFGHIJKLMNO' only\n00:00:00 ABCDEFGHIJKLMNO(1)  A>B <UI>\n"},
    {.name = "port 0 or not a number leaves the port filter off",
     .args = {"-cl", "-p", "x7", "-p0"},
     .input = Report,
     .output = Trace},
    {.name = "grouped options, words that are not options, later options win",
     .args = {"stray", "-clr", "NOBODY", "word", "-r", "g4zlk", "-x", "-w"},
     .input = Report,
     .output = "Showing reports from node 'g4zlk' only\n" + Trace,
     .errors = Ignoring("stray") + Ignoring("word") + "@PROGRAM: invalid option -- 'x'\n" +
               "@PROGRAM: option requires an argument -- 'w'\n"},
    {.name = "--help is -h",
     .args = {"--help"},
     .input = Report,
     .output = Banner + Help,
     .wholeOutput = true,
     .errors = ""},
    {.name = "--help ends the run where it stands; later words are not read",
     .args = {"-s", "-o", "@CAPTURE", "--help", "-x", "stray"},
     .input = Report,
     .output = Banner + Help,
     .wholeOutput = true,
     .errors = ""},
    {.name = "--version alone, without banner or capture file",
     .args = {"-c", "-o", "@CAPTURE", "--version", "-h"},
     .input = Report,
     .output = "zelktrace 1.0\n",
     .wholeOutput = true,
     .errors = ""},
    {.name = "a long option word taken as an option's argument is only that",
     .args = {"-cl", "-r", "--help", "-T--version"},
     .input = Report,
     .output = "Showing reports from node '--help' only\nShowing '--version' frames only\n",
     .errors = ""},
    {.name = "after -- every word is ignored, --version too",
     .args = {"-cl", "--", "--version", "capture.json"},
     .input = Report,
     .output = Trace,
     .errors = Ignoring("--version") + Ignoring("capture.json")},
    {.name = "other words beginning with -- are groups of letters as before",
     .args = {"-cl", "--versio"},
     .input = Report,
     .output = "Showing reports from node 'sio' only\n",
     .errors = "@PROGRAM: invalid option -- '-'\n@PROGRAM: invalid option -- 'v'\n"
               "@PROGRAM: invalid option -- 'e'\n"},
    {.name = "quiet without a capture file: only colour and warnings reach the screen",
     .args = {"-q", "-W", "-n"},
     .input = Report + Untyped,
     .output = Esc + "[92m[missing '@type']\n"},
    {.name = "capture file gets the status lines and traces, without colour",
     .args = {"-o", "@CAPTURE", "-u", "-W"},
     .input = Untyped + Report.substr(0, Report.find("UI")) + "I" + Report.substr(Report.find("UI") + 2),
     .output = "Capturing traces to file '@CAPTURE'\nNot showing UI frames\n[missing '@type']\n" + Esc +
               "[92m\n01:02:03 G4ZLK(2)R G4KVM>GB7RDG <I>\n",
     .capture = "Not showing UI frames\n\n01:02:03 G4ZLK(2)R G4KVM>GB7RDG <I>\n"},
    {.name = "quiet capture: the screen gets only the capture message and colour",
     .args = {"-q", "-o", "@CAPTURE", "-l"},
     .input = Report,
     .output = "Capturing traces to file '@CAPTURE'\n" + Esc + "[92m",
     .capture = Trace},
    {.name = "colour into the capture file",
     .args = {"-C", "-l", "-o@CAPTURE"},
     .input = Report,
     .output = "Capturing traces to file '@CAPTURE'\n" + Esc + "[92m" + Trace,
     .capture = Esc + "[92m" + Trace},
    {.name = "a capture file name longer than 255 characters is used whole",
     .args = {"-cl", "-o", Hops + "@CAPTURE"},
     .input = Report,
     .output = "Capturing traces to file '" + Hops + "@CAPTURE'\n" + Trace,
     .capture = Trace},
    {.name = "a capture file that cannot be opened ends the run",
     .args = {"-o", "/nonexistent/zelktrace/capture.log", "-n"},
     .input = Report,
     .output = "Can't open capture file '/nonexistent/zelktrace/capture.log'\n",
     .status = 255},
};
ZELK_GOLDEN_SUITE(CommandLine, cliCases);

}  // namespace
