// Golden cases for the command line: help, options and their long names,
// mistyped options, status lines, notes and the capture file.
#include <optional>
#include <string>
#include <vector>

#include "support/golden.h"

namespace {

// The text has to match the program's help byte for byte, with the closing blank line, since the
// help cases compare it behind Banner with wholeOutput set. Any new or reworded option changes it
// here too. Descriptions start after 33 characters and keep a gap of at least two spaces.
// "--frame-type=<frametype>" ends at 31 and just fits, while "--udp-allow=<addr[/bits]>" ends at
// 32 and so moves its description to the next line.
const std::string Help =
    "Usage: zelktrace [options]\n"
    "\n"
    "Options:\n"
    "\n"
    "   -3, --no-layer3               Don't trace NetRom layer 3 or above\n"
    "   -4, --no-layer4               Don't trace NetRom layer 4 or above\n"
    "   -a, --call=<callsign>         Show ALL frames to or from <callsign>\n"
    "   -c, --no-colour               Don't colourise the traces\n"
    "   -C, --capture-colour          Include colour information in capture file\n"
    "   -f, --from=<callsign>         Show only frames addressed FROM <callsign>\n"
    "   -h, --help                    Show this message and exit\n"
    "   -H, --header-line             Show header on separate line to trace\n"
    "   -i, --no-inp3                 Don't trace contents of INP3 routing unicasts\n"
    "   -j, --raw-json                Show the raw JSON before each trace\n"
    "   -k, --no-l3rtt                Don't show L3RTT info field\n"
    "   -l, --no-blank-line           Suppress blank line between traces\n"
    "   -n, --no-nodes                Don't trace contents of NetRom nodes broadcasts\n"
    "   -o, --output=<file>           Output trace to <file>\n"
    "   -p, --port=<portnum>          Show reports only from <portnum>\n"
    "   -P, --protocol=<protocol>     Show only frames with this L3 protocol\n"
    "   -q, --quiet                   No display when capturing to file (quiet)\n"
    "   -r, --node=<callsign>         Show reports only from <callsign>\n"
    "   -s, --no-time                 Suppress time stamp\n"
    "   -t, --to=<callsign>           Show only frames addressed TO <callsign>\n"
    "   -T, --frame-type=<frametype>  Show only this AX25 frametype, e.g. \"-T UI\"\n"
    "   -u, --no-ui                   Don't display UI frames\n"
    "   -w, --width=<width>           Display width (default 80 cols)\n"
    "   -W, --warnings                Enable warnings of missing/bad JSON fields\n"
    "       --colour[=<when>]         When to colour: always, auto or never\n"
    "       --palette=<dark|light>    Colours for a dark (default) or light terminal\n"
    "       --direction=<sent|rcvd>   Show only the frames sent, or only those received\n"
    "       --text=<lines|hex>        Payloads a line per line of text, or in hex\n"
    "       --count=<n>               Stop after <n> traces\n"
    "       --time=<format>           Time stamp as hms, date, iso, epoch or delta\n"
    "       --local-time              Time stamps and --rotate in the zone of TZ\n"
    "       --rotate=<when>           New file hourly, daily or at a size (100M, 1G)\n"
    "       --keep=<n>                Keep the newest <n> files of --rotate\n"
    "       --save-reports=<file>     Save every report as read to <file>\n"
    "       --stats                   Write a summary on standard error at the end\n"
    "       --heard                   List the stations heard at the end and on SIGUSR1\n"
    "       --heard-every=<n>         Write the tables every <n> seconds as well\n"
    "       --heard-file=<file>       Rewrite the list of stations heard into <file>\n"
    "       --routes                  List the routes heard at the end and on SIGUSR1\n"
    "       --routes-file=<file>      Rewrite the list of routes heard into <file>\n"
    "       --route-changes           Trace a line when a route appears, changes or is lost\n"
    "       --version                 Show the version and exit\n"
    "       --udp=<[addr:]port>       Receive reports as UDP datagrams on <port>\n"
    "       --udp-allow=<addr[/bits]>\n"
    "                                 Take datagrams only from these (repeatable)\n"
    "       --udp-buffer=<bytes>      UDP receive buffer (default 4194304 bytes)\n"
    "       --mqtt=<url>              Receive reports from an MQTT broker's topic\n"
    "       --mqtt-id=<id>            Persistent MQTT session under client <id>\n"
    "       --mqtt-ca=<file>          CA file for mqtts:// (else the system's)\n"
    "       --mqtt-password-file=<file>\n"
    "                                 Read the MQTT password from <file>\n"
    "\n"
    "Also spelt --no-color, --capture-color, --color.\n"
    "A non-empty NO_COLOR turns colour off unless --colour=always; -c always does.\n"
    "ZELKTRACE_COLOURS sets the colours, as in rr=1;32:rs=31 (see the manual page).\n"
    "SIGUSR1 writes the summary of --stats, and the tables of --heard and --routes, at any time.\n"
    "SIGUSR2 reopens -o and --save-reports, after log rotation renamed them.\n"
    "Filters take lists (-a G8PZT,G4KVM), CALL-* for any SSID, '!' before a list for\n"
    "all but it, and -T I, S or U for a class; a repeated filter adds to its list.\n"
    "The URL of --mqtt is mqtt://[user@]host[:port]/topic/filter, or mqtts:// for TLS;\n"
    "the password comes from --mqtt-password-file or ZELKTRACE_MQTT_PASSWORD.\n"
    "\n";

// A std::string rather than a bare literal, so that Esc + "[92m" joins them; two literals cannot
// be added with +. Expected text holds this sequence where colour is on, ahead of the blank line
// or trace, and lacks it under -c.
const std::string Esc = "\x1b";

// A received RF frame at 01:02:03, and one that has no record type.
const std::string Report =
    R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"G4KVM","dest":"GB7RDG","l2Type":"UI","dirn":"rcvd","isRF":true,"time":3723})"
    "\n";
// The trace of Report under default settings, but for the colour and the blank line that -c and -l
// remove. The time 3723 is 1 * 3600 + 2 * 60 + 3 seconds, hence 01:02:03. With -cl and no status
// lines, this is the entire expected output.
const std::string Trace = "01:02:03 G4ZLK(2)R G4KVM>GB7RDG <UI>\n";
// Unlike Report it has no newline at its end, so it either closes the input or runs straight into
// the next object on the same line. With -W it yields "[missing '@type']"; a trace never comes of
// it.
const std::string Untyped = R"({"reportFrom":"G4ZLK"})";

// "/./././..." : makes a path to the capture file longer than 255 characters.
const std::string Hops = [] {
  // Starting at the root keeps the result an absolute path. Each "./" added after it stays in the
  // root, so a full path appended to Hops still names the same file.
  std::string hops = "/";
  // 150 rounds of two characters and the leading slash make 301, which is past 255 before the
  // capture file's own name is added. Fewer than 128 rounds would leave the length to depend on
  // that name.
  for (int i = 0; i < 150; ++i) hops += "./";
  // The lambda is called where it is defined, which lets a loop build a string that is const from
  // then on.
  return hops;
}();

// The line that says a word on the command line is ignored.
std::string Ignoring(const std::string &word) {
  // The newline is part of the result, so several of these can be added up in the order the words
  // stand on the command line. This is the plain form: for '/dev/null' the program adds how to
  // read the file, and the Notes case spells that line out.
  return "zelktrace: ignoring '" + word + "': reports are read on standard input\n";
}

// The end of every line about a bad option.
const std::string TryHelp = "try 'zelktrace --help'\n";

// Two cases are worked out to the character. The call sign filter of 20 letters is cut to 15,
// ABCDEFGHIJKLMNO, and the report's 18 letters are cut to the same 15, so they match. In the
// capture case with -u, the two substr calls swap the first "UI" of Report for "I", or the frame
// would be filtered out. Fields must be named in the order GoldenCase declares them, as C++
// requires of designated initialisers.
const std::vector<GoldenCase> cliCases{
    {.name = "help ends the run before anything else happens",
     .args = {"-s", "-o", "@CAPTURE", "-h", "-r", "X"},
     .input = Report,
     .output = Banner + Help,
     .wholeOutput = true},
    {.name = "no arguments: hint line, then defaults", .args = {}, .input = Report, .output = Esc + "[92m\n" + Trace},
    {.name = "a long call sign is cut to 15 characters, also for matching",
     .args = {"-c", "-l", "-rABCDEFGHIJKLMNOPQRST"},
     .input =
         R"({"@type":"L2Trace","reportFrom":"ABCDEFGHIJKLMNOXYZ","port":"1","srce":"A","dest":"B","l2Type":"UI","time":0})",
     .output = "Showing reports from node 'ABCDEFGHIJKLMNO' only\n00:00:00 ABCDEFGHIJKLMNO(1)  A>B <UI>\n"},
    {.name = "port 0 or not a number leaves the port filter off",
     .args = {"-cl", "-p", "x7", "-p0"},
     .input = Report,
     .output = Trace},
    {.name = "grouped options, words that are not options, a repeated filter adds to its list",
     .args = {"stray", "-clr", "NOBODY", "word", "-r", "g4zlk", "-x", "-w"},
     .input = Report,
     .output = "Showing reports from node 'NOBODY,g4zlk' only\n" + Trace,
     .errors = Ignoring("stray") + Ignoring("word") + "zelktrace: invalid option -- 'x'; " + TryHelp +
               "zelktrace: option requires an argument -- 'w'; " + TryHelp},
    {.name = "--direction with a word it does not know ends the run before anything is written",
     .args = {"--direction=out", "-o", "@CAPTURE"},
     .input = Report,
     .output = "",
     .status = 1,
     .wholeOutput = true,
     .errors = "zelktrace: invalid argument 'out' for '--direction': sent or rcvd; " + TryHelp},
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
     .args = {"-cl", "-r", "--help", "-t--version"},
     .input = Report,
     .output = "Showing reports from node '--help' only\nShowing frames with L2 destination call '--version' only\n",
     .errors = ""},
    {.name = "after -- every word is ignored, --version too",
     .args = {"-cl", "--", "--version", "capture.json"},
     .input = Report,
     .output = Trace,
     .errors = Ignoring("--version") + Ignoring("capture.json")},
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
// The table has to stand above this line, and the strings it is built from above the table:
// objects at file scope are initialised from top to bottom, and a string used earlier would not be
// constructed yet.
ZELK_GOLDEN_SUITE(CommandLine, cliCases);

// Each long name against its letter: the two spellings of one command line
// must give the same bytes. Some long names take their argument after '=',
// others as the next word.
struct Spellings {
  // Shared by both cases of a row; bothSpellings adds " (letters)" or " (long names)" so that a
  // failure tells which spelling went wrong.
  std::string name;
  // An option's argument may be the next word even if it begins with a dash, as in "-p", "-7",
  // where -7 is the port and not an option.
  std::vector<std::string> letters;
  // Has to ask for the same settings as letters, because both are held against one expected
  // output. An option added to one list only makes one of the two cases fail.
  std::vector<std::string> longNames;
  std::string input;
  std::string output;
  // Optional, so that a row without a capture file stays distinct from one whose capture file
  // should be empty. The value goes into both cases unchanged.
  std::optional<std::string> capture = std::nullopt;
  // Set where the output is written out from its very first byte, Banner included, as in the help
  // row. The other rows leave the banner out of their text.
  bool wholeOutput = false;
};

// Turns each row into two cases that differ only in name and arguments. Both also expect nothing
// on standard error, so a command line that draws a message there does not belong in this kind of
// table; it goes in a list of plain cases, as forms does for "stray".
std::vector<GoldenCase> bothSpellings(const std::vector<Spellings> &table) {
  std::vector<GoldenCase> cases;
  // Each row gives its letters first and its long names right after, so the two spellings of a
  // command line stay neighbours in the suite.
  for (const Spellings &s : table)
    for (const bool longForm : {false, true})
      cases.push_back({.name = s.name + (longForm ? " (long names)" : " (letters)"),
                       .args = longForm ? s.longNames : s.letters,
                       .input = s.input,
                       .output = s.output,
                       .capture = s.capture,
                       .wholeOutput = s.wholeOutput,
                       .errors = ""});
  // The cases hold their own copies of the strings, so they outlive the table, which at the call
  // below is a temporary.
  return cases;
}

// Built by a lambda because the table has two sources: the pairs made from rows of spellings, and
// cases that exist in one spelling only.
const std::vector<GoldenCase> longNameCases = [] {
  // The first row has empty input, so only status lines appear. Their order is the program's own
  // and not that of the words: -r comes last among the letters, yet its line is first. In the row
  // with -c and -C together, -c wins and neither screen nor file gets colour. With -q and -C the
  // colour goes to the file alone.
  std::vector<GoldenCase> cases = bothSpellings({
      {.name = "every status line, in order",
       .letters = {"-3", "-4", "-i",    "-j", "-k",    "-n", "-s",    "-u", "-P", "NET/ROM", "-T",
                   "I",  "-a", "G1AAA", "-t", "G2BBB", "-f", "G3CCC", "-p", "-7", "-r",      "GB7RDG"},
       .longNames = {"--no-layer3", "--no-layer4", "--no-inp3", "--raw-json", "--no-l3rtt", "--no-nodes", "--no-time",
                     "--no-ui", "--protocol", "NET/ROM", "--frame-type=I", "--call", "G1AAA", "--to=G2BBB", "--from",
                     "G3CCC", "--port=-7", "--node", "GB7RDG"},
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
      {.name = "how the trace looks",
       .letters = {"-c", "-l", "-H", "-W"},
       .longNames = {"--no-colour", "--no-blank-line", "--header-line", "--warnings"},
       .input = Report + Untyped,
       .output = "01:02:03 G4ZLK port 2 (RF) rcvd:\n  G4KVM>GB7RDG <UI>\n[missing '@type']\n"},
      {.name = "quiet capture with colour",
       .letters = {"-q", "-C", "-o", "@CAPTURE"},
       .longNames = {"--quiet", "--capture-colour", "--output", "@CAPTURE"},
       .input = Report,
       .output = "Capturing traces to file '@CAPTURE'\n",
       .capture = Esc + "[92m\n" + Trace},
      {.name = "the other spellings of colour",
       .letters = {"-c", "-C", "-o@CAPTURE"},
       .longNames = {"--no-color", "--capture-color", "--output=@CAPTURE"},
       .input = Report,
       .output = "Capturing traces to file '@CAPTURE'\n\n" + Trace,
       .capture = "\n" + Trace},
      {.name = "help",
       .letters = {"-h"},
       .longNames = {"--help"},
       .input = Report,
       .output = Banner + Help,
       .wholeOutput = true},
  });
  // These are about how long names are read, so they have no twin in letters. "--no-c" fits both
  // --no-colour and --no-color, but as these are one option it is not ambiguous. "--nod" can only
  // be --node, since --no-nodes has a dash after "no". An empty argument leaves its filter off, so
  // "--node=" prints no status line and Trace still appears.
  const std::vector<GoldenCase> forms{
      {.name = "an empty argument after '=' or as the next word sets nothing",
       .args = {"-cl", "--node=", "--to", "", "--frame-type=UI"},
       .input = Report,
       .output = "Showing 'UI' frames only\n" + Trace,
       .errors = ""},
      {.name = "unambiguous prefixes stand for their names",
       .args = {"--no-b", "--no-c", "--fro=G4KVM", "--nod", "G4ZLK", "--ou=@CAPTURE"},
       .input = Report,
       .output = "Capturing traces to file '@CAPTURE'\n"
                 "Showing reports from node 'G4ZLK' only\nShowing frames with L2 source call 'G4KVM' only\n" +
                 Trace,
       .capture = "Showing reports from node 'G4ZLK' only\nShowing frames with L2 source call 'G4KVM' only\n" + Trace,
       .errors = ""},
      {.name = "a prefix of --version is --version, never a group of letters",
       .args = {"-cl", "--versio"},
       .input = Report,
       .output = "zelktrace 1.0\n",
       .wholeOutput = true,
       .errors = ""},
      {.name = "a long option stands anywhere among letters and other words",
       .args = {"stray", "-c", "--no-blank-line", "-rG4ZLK", "--no-time"},
       .input = Report,
       .output = "Showing reports from node 'G4ZLK' only\nTime stamp disabled\nG4ZLK(2)R G4KVM>GB7RDG <UI>\n",
       .errors = Ignoring("stray")},
  };
  // Five rows give ten cases, and these four follow them, 14 in all. They go at the end so that
  // the pairs stay together.
  cases.insert(cases.end(), forms.begin(), forms.end());
  return cases;
}();
ZELK_GOLDEN_SUITE(LongOptions, longNameCases);

// Words beginning with "--" that are no option: one line each on standard
// error, no file made of them (the harness runs in an empty directory), and
// the traces as without them.
std::string BadOption(const std::string &what) { return "zelktrace: " + what + "; " + TryHelp; }

// The expected output of each mistake is the plain Trace: the program complains and carries on.
// That differs from a bad value such as --direction=out, which ends the run with status 1.
const std::vector<GoldenCase> mistypedCases = [] {
  struct Mistake {
    // Serves both as the argument and as the name of the case, so it should be unique in the list.
    std::string word;
    // Only the middle of the line; BadOption puts "zelktrace: " before it and the hint about
    // --help after it.
    std::string message;
  };
  // The ambiguous rows list every name the prefix fits, so a new long option beginning with
  // "--co", "--h", "--no-layer" or "--route" changes the expected text here. --color is not listed
  // beside --colour, being the same option. An unrecognised word is quoted whole, "=x.log"
  // included, while a known option given an argument it doesn't take is quoted without it.
  // "--output-file" is longer than --output and therefore no prefix of it.
  const std::vector<Mistake> mistakes{
      {"--json", "unrecognized option '--json'"},
      {"--utc", "unrecognized option '--utc'"},
      {"--colr", "unrecognized option '--colr'"},
      {"--output-file=x.log", "unrecognized option '--output-file=x.log'"},
      {"--co", "option '--co' is ambiguous (--colour, --count)"},
      {"--no-layer", "option '--no-layer' is ambiguous (--no-layer3, --no-layer4)"},
      {"--h", "option '--h' is ambiguous (--help, --header-line, --heard, --heard-every, --heard-file)"},
      {"--route", "option '--route' is ambiguous (--routes, --routes-file, --route-changes)"},
      {"--stats=yes", "option '--stats' doesn't allow an argument"},
      {"--no-ui=1", "option '--no-ui' doesn't allow an argument"},
      {"--node", "option '--node' requires an argument"},
      {"-x", "invalid option -- 'x'"},
  };
  std::vector<GoldenCase> cases;
  // The mistake must be the last word. "--node" lacks its argument only because nothing follows;
  // with "-cl" after it, that would be taken as the call sign. The -cl in front keeps colour and
  // blank line out, which leaves exactly Trace.
  for (const Mistake &m : mistakes)
    cases.push_back(
        {.name = m.word, .args = {"-cl", m.word}, .input = Report, .output = Trace, .errors = BadOption(m.message)});
  // Here every word is a valid option, so standard error stays empty. --count takes the next word,
  // 10, which a single report does not reach, and --quiet leaves only the capture message on the
  // screen while the trace goes to the file.
  cases.push_back({.name = "words once read as letters now name their options",
                   .args = {"-l", "--no-color", "--count", "10", "--quiet", "--output=@CAPTURE"},
                   .input = Report,
                   .output = "Capturing traces to file '@CAPTURE'\n",
                   .capture = Trace,
                   .errors = ""});
  return cases;
}();
ZELK_GOLDEN_SUITE(MistypedOptions, mistypedCases);

// Notes on standard error where a run cannot show anything; the output is
// what it would be without them.
std::string UnknownName(const std::string &option, const std::string &value, const std::string &what,
                        const std::string &names) {
  // For option "-T", value "RRR" and what "AX.25 frame type" this gives "zelktrace: -T 'RRR'
  // matches no AX.25 frame type; the known ones are I, RR, ..." and a newline. The value is a
  // single item of a list, without its '!'.
  return "zelktrace: " + option + " '" + value + "' matches no " + what + "; the known ones are " + names + "\n";
}
// Names and order must be those of the program's message. The classes S and U are accepted by -T
// without a note but are not listed, so a missing entry here does not mean that a word is refused.
const std::string FrameTypes = "I, RR, RNR, REJ, SREJ, UI, SABM, SABME, DISC, DM, UA, FRMR, XID, TEST";
// A report may carry any ptcl text, and -P matches it: the note says what
// is true of a name that no decoder has, or that no ptcl can match.
std::string UndecodedProtocol(const std::string &value) {
  // Used for names of up to 7 characters, which some report could still carry: "netrom" has 6. The
  // filter stays in force, and Report, having no ptcl, gives no trace.
  return "zelktrace: -P '" + value +
         "' names no protocol zelktrace decodes (NET/ROM, IP, ARP, DATA): only a ptcl of that text matches it\n";
}
std::string ProtocolTooLong(const std::string &value) {
  // The limit decides between the two notes. "NET/ROM" has exactly 7 characters and can match;
  // "AX25DATA" has 8, so no ptcl as read can equal it. Such a name gets this note alone, not the
  // one about decoding as well.
  return "zelktrace: -P '" + value + "' never matches: a report's ptcl is read to 7 characters\n";
}

// In the list case the notes come item by item: RRR from the first -T, UIX from the negated second
// one, then netrom from -P. RR is a known name and S and u are classes, so they pass in silence. A
// '!' covers its whole list, which is why the status line reads "Not showing 'UIX,u' frames".
// Cases that must draw no note say so with empty errors. A note never replaces the normal output,
// so each case still gives that in full.
const std::vector<GoldenCase> noteCases{
    {.name = "a frame type that none is called",
     .args = {"-cl", "-T", "UIX"},
     .input = Report,
     .output = "Showing 'UIX' frames only\n",
     .errors = UnknownName("-T", "UIX", "AX.25 frame type", FrameTypes)},
    {.name = "a protocol that none is called",
     .args = {"-cl", "--protocol=netrom"},
     .input = Report,
     .output = "Showing frames with L3 protocol 'netrom' only\n",
     .errors = UndecodedProtocol("netrom")},
    {.name = "a protocol longer than a report's ptcl is read",
     .args = {"-cl", "-P", "AX25DATA"},
     .input = Report,
     .output = "Showing frames with L3 protocol 'AX25DATA' only\n",
     .errors = ProtocolTooLong("AX25DATA")},
    {.name = "a list: each unknown item is said, classes and negated names are known",
     .args = {"-cl", "-T", "RR,RRR,S", "-T", "!UIX,u", "-P", "IP,netrom"},
     .input = Report,
     .output = "Showing 'RR,RRR,S' frames only\nNot showing 'UIX,u' frames\n"
               "Showing frames with L3 protocol 'IP,netrom' only\n",
     .errors = UnknownName("-T", "RRR", "AX.25 frame type", FrameTypes) +
               UnknownName("-T", "UIX", "AX.25 frame type", FrameTypes) + UndecodedProtocol("netrom")},
    {.name = "known names in any case get no note",
     .args = {"-cl", "-Tui", "-P", "net/rom"},
     .input = Report,
     .output = "Showing 'ui' frames only\nShowing frames with L3 protocol 'net/rom' only\n",
     .errors = ""},
    {.name = "quiet without a capture file",
     .args = {"-q"},
     .input = Report,
     .output = Esc + "[92m",
     .errors = "zelktrace: -q without -o: the traces are written nowhere\n"},
    {.name = "quiet with a capture file gets no note",
     .args = {"-cl", "-q", "-o", "@CAPTURE"},
     .input = Report,
     .output = "Capturing traces to file '@CAPTURE'\n",
     .capture = Trace,
     .errors = ""},
    {.name = "a rotation without a file to rotate",
     .args = {"-cl", "--rotate=daily"},
     .input = Report,
     .output = Trace,
     .errors = "zelktrace: --rotate without -o or --save-reports: there is no file to rotate\n"},
    {.name = "a word that names a file says how to read it",
     .args = {"-cl", "/dev/null", "/"},
     .input = Report,
     .output = Trace,
     .errors = "zelktrace: ignoring '/dev/null': reports are read on standard input: zelktrace < /dev/null\n" +
               Ignoring("/")},
};
ZELK_GOLDEN_SUITE(Notes, noteCases);

}  // namespace
