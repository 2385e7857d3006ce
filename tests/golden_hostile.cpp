// Golden cases for hostile input: reports at and past the report buffer,
// malformed streams, values far past their capacities, control bytes and
// numbers past the 32-bit range. Whatever arrives, the decoder must not
// crash, must show no raw control byte, and must decode the reports after it.
#include <string>

#include "golden.h"

namespace {

using std::string;

constexpr std::size_t MaxReportText = 4095;  // the report buffer less its terminator

// The five mandatory fields and a time; `more` is appended inside the braces.
string fields(const string &from = "G4ZLK", const string &more = "") {
  return R"("@type":"L2Trace","reportFrom":")" + from +
         R"(","port":"2","srce":"G4ZLK-1","dest":"GB7RDG","l2Type":"UI","time":3723)" + more;
}
string report(const string &from = "G4ZLK", const string &more = "") {
  return "{" + fields(from, more) + "}\n";
}
// The trace of report(from) under -c -l.
string trace(const string &from = "G4ZLK", const string &tail = "") {
  return "01:02:03 " + from + "(2)  G4ZLK-1>GB7RDG <UI>" + tail + "\n";
}

// A report whose text (between its braces) is exactly `length` characters,
// made up by a padding string.
string textOfLength(std::size_t length, const string &from) {
  const string head = fields(from, R"(,"pad":")");
  return head + string(length - head.size() - 1, 'x') + "\"";
}

const string Esc = "\x1b";
const string Nul(1, '\0');

// ---------------------------------------------------------------------------
// The report buffer's limit, and how the stream recovers after a bad report.

const string FullText = textOfLength(MaxReportText, "FULL");

const std::vector<GoldenCase> limitCases{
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
     .input = [] {
       string in = R"({"x":")";
       for (int i = 0; i < 38; ++i) {
         string r = report("N" + std::to_string(10 + i));
         in += r.insert(r.size() - 2, 120 - r.size(), ' ');  // 120 bytes each
       }
       return in;
     }(),
     .output = [] {
       string out = "[report too long]\n";
       for (int i = 0; i < 38; ++i) out += trace("N" + std::to_string(10 + i));
       return out;
     }()},
    // 100000 opening braces: each stretch of 4096 is dropped as read, then
    // four times more by the passes that frame it again, each pass's report
    // beginning one brace later and dropped one brace later; the bound then
    // forbids a fifth pass, and framing goes on with the next brace, which
    // starts the next stretch (24 stretches, 120 drops). The last report begun is closed by
    // the closing braces that follow and has no record type; the surplus is
    // skipped.
    {.name = "nesting far past the buffer is dropped in pieces and decoding resumes",
     .args = {"-c", "-l", "-W"},
     .input = string(100000, '{') + string(100000, '}') + report(),
     .output = [] {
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
     .input = "{" + fields("G4ZLK", R"(,"s":")" + string(1500, '}') + R"(","ptcl":"DATA","info":")" +
                                        string(2000, '{') + "\"") +
              "}" + report("NEXT"),
     .output = "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI> DATA:\n    " + string(1023, '{') + "\n" +
               trace("NEXT")},
};
ZELK_GOLDEN_SUITE(HostileLimits, limitCases);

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
     .input = [] {
       string in = R"({"@type":"L2Trace","reportFrom":"CUT","port":"2","ptcl":"DATA","info":"half a datag)";
       for (int i = 0; i < 40; ++i) in += report("N" + std::to_string(10 + i));
       return in;
     }(),
     .output = [] {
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
     .input = [] {
       string in = paddedReport("N10", 1100);
       for (int i = 1; i < 12; ++i) in += "{\"" + paddedReport("N" + std::to_string(10 + i), 1100);
       return in;
     }(),
     .output = [] {
       string out = trace("N10");
       for (int i = 1; i < 12; ++i) out += (i < 9 ? "[report too long]\n" : "") + trace("N" + std::to_string(10 + i));
       return out;
     }()},
    // The outer report is too long; framing it again starts at the broken
    // object inside it, which is dropped in turn, and then at the reports
    // that follow that object.
    {.name = "a broken report inside a report that is itself too long",
     .args = {"-c", "-l", "-W"},
     .input = "{" + fields("OUTER", R"(,"list":[{"a":"cut)" + report("IN1") + report("IN2") + R"(],"pad":")" +
                                        string(4200, 'x') + "\"") +
              "}" + report("AFTER"),
     .output = "[report too long]\n[report too long]\n" + trace("IN1") + trace("IN2") + trace("AFTER")},
};
ZELK_GOLDEN_SUITE(HostileReframing, reframingCases);

// ---------------------------------------------------------------------------
// Streams that end or break in awkward places.

const std::vector<GoldenCase> brokenStreamCases{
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
     .output = "Including JSON data\n" + fields("OUTER", R"(,"z":1\)") + "}" + report("INNER") + "\n" +
               trace("OUTER") + fields() + "\n" + trace()},
    {.name = "a key at the very end of the report has an empty value",
     .args = {"-c", "-l"},
     .input = "{" + fields("G4ZLK", R"(,"ptcl":"DATA","info":)") + "}",
     .output = trace("G4ZLK", " DATA:\n    ")},
};
ZELK_GOLDEN_SUITE(HostileStreams, brokenStreamCases);

// ---------------------------------------------------------------------------
// Values far past their capacities are cut, and used as cut.

string repeat(const string &text, int times) {
  string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const std::vector<GoldenCase> capacityCases{
    {.name = "mandatory fields far past their capacity",
     .args = {"-c", "-l", "-W"},
     .input = R"({"@type":"L2Trace","reportFrom":")" + string(700, 'R') + R"(","port":")" + string(700, '7') +
              R"(","srce":")" + string(700, 'S') + R"(","dest":")" + string(700, 'D') + R"(","l2Type":")" +
              string(700, 'U') + R"(","time":0})",
     .output = "00:00:00 " + string(15, 'R') + "(" + string(15, '7') + ")  " + string(15, 'S') + ">" +
               string(15, 'D') + " <" + string(7, 'U') + ">\n"},
    {.name = "optional fields far past their capacity",
     .args = {"-c", "-l", "-H"},
     .input = "{" + fields("G4ZLK", R"(,"dirn":")" + repeat("received", 60) + R"(","isRF":")" + repeat("true", 100) +
                                        R"(","cr":")" + string(300, 'C') + R"(","pf":")" + string(300, 'P') +
                                        R"(","rseq":)" + string(300, '1') + R"(,"tseq":)" + string(300, '2') +
                                        R"(,"ilen":)" + string(300, '3') + R"(,"pid":")" + string(300, 'F') +
                                        R"(","ptcl":"DATA","icrc":")" + string(300, 'E') + "\"") +
              "}",
     .output = "01:02:03 G4ZLK port 2 (RF) rece:\n  G4ZLK-1>GB7RDG <UI CC PP R111 S222> ilen=" + string(10, '3') +
               " pid=" + string(10, 'F') + " DATA CRC=" + string(8, 'E') + "\n"},
    {.name = "an info text far past its capacity",
     .args = {"-c", "-l"},
     .input = report("G4ZLK", R"(,"ptcl":"DATA","info":")" + string(3500, 'i') + "\""),
     .output = trace("G4ZLK", " DATA:\n    " + string(1023, 'i'))},
    // "time" keeps 20 characters: the zeros alone.
    {.name = "a time cut to its capacity before conversion",
     .args = {"-c", "-l"},
     .input = R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"G4ZLK-1","dest":"GB7RDG","l2Type":"UI","time":")" +
              string(40, '0') + "3723\"}",
     .output = "00:00:00 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"},
    {.name = "a record type far past its capacity is not an L2 trace",
     .args = {"-c", "-l", "-W"},
     .input = R"({"@type":"L2Trace)" + string(500, 'x') + R"(","reportFrom":"G4ZLK","port":"2","srce":"A","dest":"B","l2Type":"UI"})" +
              report(),
     .output = trace()},
    // The protocol keeps 7 characters, so a longer name that begins with
    // "NET/ROM" is decoded as NET/ROM.
    {.name = "a protocol cut to NET/ROM is decoded as NET/ROM",
     .args = {"-c", "-l", "-W"},
     .input = report("G4ZLK", R"(,"ptcl":"NET/ROM)" + string(200, 'Z') + "\""),
     .output = trace("G4ZLK", " NET/ROM [missing 'l3Type']")},
    {.name = "network header and L3RTT body far past their capacities",
     .args = {"-c", "-l"},
     .input = report("G4ZLK", R"(,"ptcl":"NET/ROM","l3Type":"NetRom","l3src":")" + string(300, 'A') +
                                  R"(","l3dst":"L3RTT","ttl":)" + string(300, '7') + R"(,"paylen":)" +
                                  string(300, '8') + R"(,"payload":")" + string(2500, 'p') + "\""),
     .output = trace("G4ZLK", " NET/ROM\n    NTRM: " + string(10, 'A') + " to L3RTT ttl=" + string(8, '7') +
                                  " ilen=" + string(8, '8') + ":\n    " + string(511, 'p'))},
    {.name = "unknown kinds far past their capacities in the warnings",
     .args = {"-c", "-l", "-W"},
     .input = report("K1", R"(,"ptcl":"NET/ROM","l3Type":")" + string(300, 'Q') + "\"") +
              report("K2", R"(,"ptcl":"NET/ROM","l3Type":"Routing info","type":")" + string(300, 'T') + "\""),
     .output = trace("K1", " NET/ROM [unknown 'l3type': '" + string(79, 'Q') + "'") +
               trace("K2", " NET/ROM [unknown 'type' '" + string(15, 'T') + "'")},
    {.name = "IP and ARP fields far past their capacities",
     .args = {"-c", "-l"},
     .input = report("IP", R"(,"ptcl":"IP","ipFrom":")" + string(100, '1') + R"(","ipTo":")" + string(100, '2') +
                               R"(","ipLen":)" + string(100, '3') + R"(,"ipTTL":)" + string(100, '4') +
                               R"(,"ipID":)" + string(100, '5') + R"(,"ipPtcl":")" + string(100, '6') +
                               R"(","ipProto":")" + string(100, '7') + "\"") +
              report("ARP", R"(,"ptcl":"ARP","arpOp":")" + string(300, 'o') + R"(","arpSndAddr":")" +
                                string(300, 's') + R"(","arpTgtHw":")" + string(300, 't') + "\""),
     .output = trace("IP", " IP\n    IP: " + string(15, '1') + " > " + string(15, '2') + " iplen=" + string(6, '3') +
                               " ttl=" + string(3, '4') + " id=" + string(6, '5') + " ptcl=" + string(6, '6') + " " +
                               string(8, '7')) +
               trace("ARP", " ARP\n    ARP " + string(79, 'o') + "\n    snd=" + string(79, 's') + " tgt_hw=" +
                                string(79, 't'))},
};
ZELK_GOLDEN_SUITE(HostileCapacities, capacityCases);

// ---------------------------------------------------------------------------
// Control bytes: a value can never move the operator's cursor, clear the
// screen or ring the bell; a zero byte ends the text it stands in.

const std::vector<GoldenCase> controlByteCases{
    {.name = "ESC BEL DEL CR and LF in values are shown as dots",
     .args = {"-c", "-l"},
     .input = "{" + fields("G8" + Esc + "[2J\a", ",\"pid\":\"F0\x7f\",\"ptcl\":\"DATA\",\"info\":\"one\rtwo\n\x01x\"") + "}",
     .output = "01:02:03 G8.[2J.(2)  G4ZLK-1>GB7RDG <UI> pid=F0. DATA:\n    one.two..x\n"},
    {.name = "TAB and UTF-8 in values are kept",
     .args = {"-c", "-l"},
     .input = report("G4ZLK", R"(,"ptcl":"DATA","info":"a)" "\t" "b Gr\xc3\xbc\xc3\x9f" "e\"") ,
     .output = trace("G4ZLK", " DATA:\n    a\tb Gr\xc3\xbc\xc3\x9f" "e")},
    {.name = "the raw report keeps TAB LF and CR and shows other control bytes as dots",
     .args = {"-c", "-l", "-j"},
     .input = "{" + fields("G4ZLK", ",\t\"a\":\"" + Esc + "]0;title\a\",\r\n\"b\":\"\x7f\"") + "}",
     .output = "Including JSON data\n" + fields("G4ZLK", ",\t\"a\":\".]0;title.\",\r\n\"b\":\".\"") + "\n" + trace()},
    {.name = "ESC in a key leaves it unmatched",
     .args = {"-c", "-l", "-W"},
     .input = R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","sr)" + Esc +
              R"(ce":"A","dest":"B","l2Type":"UI"})" + report(),
     .output = "[Mandatory field missing]\n" + trace()},
    // Framing stores the zero byte like any other, so the report still ends
    // at its own closing brace; the decoders read the text only up to it.
    {.name = "a zero byte in a value ends the report text there",
     .args = {"-c", "-l", "-j"},
     .input = "{" + fields("G4ZLK", R"(,"ptcl":"DATA","info":"ab)" + Nul + R"(cd","pid":"F0")") + "}" + report("NEXT"),
     .output = "Including JSON data\n" + fields("G4ZLK", R"(,"ptcl":"DATA","info":"ab)") + "\n" +
               trace("G4ZLK", " DATA:\n    ab") + fields("NEXT") + "\n" + trace("NEXT")},
    {.name = "a zero byte in a key before the mandatory fields",
     .args = {"-c", "-l", "-W"},
     .input = R"({"@type":"L2Trace","x)" + Nul + R"(y":1,"reportFrom":"G4ZLK","port":"2","srce":"A","dest":"B","l2Type":"UI"})" +
              Nul + report(),
     .output = "[Mandatory field missing]\n" + trace()},
};
ZELK_GOLDEN_SUITE(HostileControlBytes, controlByteCases);

// ---------------------------------------------------------------------------
// Numbers past the 32-bit range: the digits saturate at the 64-bit range and
// the low 32 bits are kept, as the C library's conversion gives them.

string timed(const string &time) {
  return R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"A","dest":"B","l2Type":"UI","time":)" + time + "}";
}
string onPort(const string &port) {
  return R"({"@type":"L2Trace","reportFrom":"N)" + port.substr(0, 3) + R"(","port":")" + port +
         R"(","srce":"A","dest":"B","l2Type":"I","time":0})";
}

const std::vector<GoldenCase> numberCases{
    {.name = "times past the 32-bit range",
     .args = {"-c", "-l"},
     .input = timed("4294971019") + timed("99999999999999999999") + timed("\"-99999999999999999999\"") +
              timed("2147483648") + timed("-4294967296") + timed("-1"),
     .output = "01:02:03 G4ZLK(2)  A>B <UI>\n"    // 2^32 + 3723
               "23:59:59 G4ZLK(2)  A>B <UI>\n"    // saturates: -1
               "00:00:00 G4ZLK(2)  A>B <UI>\n"    // cut to 20 characters, saturates: 0
               "20:45:52 G4ZLK(2)  A>B <UI>\n"    // -2^31, in 1901
               "00:00:00 G4ZLK(2)  A>B <UI>\n"
               "23:59:59 G4ZLK(2)  A>B <UI>\n"},
    {.name = "a port filter past the 32-bit range",
     .args = {"-c", "-l", "-p", "4294967298"},
     .input = onPort("2") + onPort("4294967298") + onPort("3") + onPort("8589934594"),
     .output = "Showing frames to/from port (2) only\n"
               "00:00:00 N2(2)  A>B <I>\n"
               "00:00:00 N429(4294967298)  A>B <I>\n"
               "00:00:00 N858(8589934594)  A>B <I>\n"},
    // The report's port is cut to 15 characters before conversion, so 20
    // nines read as 15 nines and do not match -1.
    {.name = "a saturated port filter",
     .args = {"-c", "-l", "-p", "99999999999999999999"},
     .input = onPort("-1") + onPort("4294967295") + onPort("99999999999999999999") + onPort("999999999999999"),
     .output = "Showing frames to/from port (-1) only\n"
               "00:00:00 N-1(-1)  A>B <I>\n"
               "00:00:00 N429(4294967295)  A>B <I>\n"},
    {.name = "a port filter below the 32-bit range",
     .args = {"-c", "-l", "-p", "-2147483649"},
     .input = onPort("2147483647") + onPort("-2147483649") + onPort("-1"),
     .output = "Showing frames to/from port (2147483647) only\n"
               "00:00:00 N214(2147483647)  A>B <I>\n"
               "00:00:00 N-21(-2147483649)  A>B <I>\n"},
};
ZELK_GOLDEN_SUITE(HostileNumbers, numberCases);

// ---------------------------------------------------------------------------
// Routing information and the NET/ROM transport layer under hostile input.

string netrom(const string &from, const string &more) {
  return report(from, R"(,"ptcl":"NET/ROM")" + more);
}
string routing(const string &type, const string &more) {
  return netrom("G4ZLK", R"(,"l3Type":"Routing info","type":")" + type + "\"" + more);
}
// The trace of routing() or netrom() under -c -l, with the layer-3 text.
string routingTrace(const string &decoded, const string &from = "G4ZLK") {
  return trace(from, " NET/ROM" + decoded);
}
const string InpHeading = "\n    INP3 Routing Unicast:";

const std::vector<GoldenCase> routingCases{
    // Route lookups run to the end of the report, not of the route, so each
    // of the 1250 empty routes shows the one full route that follows them.
    {.name = "a NODES array with over a thousand routes",
     .args = {"-c", "-l"},
     .input = routing("NODES", R"(,"fromAlias":"RDG","nodes":[)" + repeat("{},", 1250) +
                                   R"({"call":"G4ZLK","alias":"PZT","via":"G4ZLK-1","qual":"200"}])"),
     .output = routingTrace("\n    NODES Broadcast from RDG:" + repeat("\n    G4ZLK:PZT via G4ZLK-1 qlty=200", 1251))},
    // The walk steps from one "}" to the next, also inside strings; the
    // step inside "A}B" takes N2's call and alias but still N1's neighbour.
    {.name = "braces inside NODES route values",
     .args = {"-c", "-l"},
     .input = routing("NODES", R"(,"fromAlias":"RDG","nodes":[{"call":"N1","alias":"A}B","via":"V1","qual":"1"},)"
                               R"({"call":"N2","alias":"C","via":"V2","qual":"2"}])"),
     .output = routingTrace("\n    NODES Broadcast from RDG:\n    N1:A}B via V1 qlty=1\n    N2:C via V1 qlty=1"
                            "\n    N2:C via V2 qlty=2")},
    // The first record is cut at 1023 characters, inside its padding, so its
    // alias is not found; the record after it is whole.
    {.name = "an INP3 record past 1023 characters",
     .args = {"-c", "-l"},
     .input = routing("INP3", R"(,"nodes":[{"call":"G4ZLK","hops":"1","tt":"30","pad":")" + string(1100, 'x') +
                                  R"(","alias":"PZT"},{"call":"GB7RDG","hops":"2","tt":"120","alias":"RDG"}])"),
     .output = routingTrace(InpHeading + "\n    G4ZLK      hp=1   tt=30   " +
                            "\n    GB7RDG     hp=2   tt=120    Alias=RDG   ")},
    // A record is cut at its first "}", so N1 shows the nested hops; the
    // walk then goes on from that "}", so the object nested in N3 after an
    // empty one reads as a record of its own.
    {.name = "INP3 records with nested objects",
     .args = {"-c", "-l"},
     .input = routing("INP3", R"(,"nodes":[{"call":"N1","x":{"hops":"9"},"hops":"1","tt":"5"},{"call":"N2","hops":"2"},)"
                              R"({"call":"N3","a":{},"b":{"call":"N9","tt":"7"}}])"),
     .output = routingTrace(InpHeading + "\n    N1         hp=9 " + "\n    N2         hp=2 " + "\n    N3       " +
                            "\n    N9         tt=7    ")},
    {.name = "INP3 timestamps past the 32-bit range",
     .args = {"-c", "-l"},
     .input = routing("INP3", R"(,"nodes":[{"call":"T1","timestamp":"99999999999999999999"},)"
                              R"({"call":"T2","timestamp":"4294967296"},{"call":"T3","timestamp":"4294985297"},)"
                              R"({"call":"T4","timestamp":"2147483648"},)"
                              R"({"call":"T5","timestamp":"2026-12-15T08:00:00Z)" + string(40, 'x') + R"("}])"),
     .output = routingTrace(InpHeading +
                            "\n    T1        31/12 23:59"  // saturates: -1, shown as unsigned past 18000
                            "\n    T2       "              // 2^32: 0
                            "\n    T3        01/01 05:00"  // 2^32 + 18001
                            "\n    T4        13/12 20:45"  // -2^31, in 1901
                            "\n    T5        2026-12-15T08:00:00Z" + string(20, 'x'))},
    {.name = "a display width of 2^32 + 80 is 80",
     .args = {"-c", "-l", "-w", "4294967376"},
     .input = routing("INP3", R"(,"nodes":[{"call":"N1","version":"1.2","isNode":"true","tzMins":"60"}])"),
     .output = routingTrace(InpHeading + "\n    N1        v1.2 NODE tz=60")},
    // Saturates to -1: the capability test wraps, the unsigned version and
    // zone tests never do.
    {.name = "a saturated display width is negative",
     .args = {"-c", "-l", "-w", "99999999999999999999"},
     .input = routing("INP3", R"(,"nodes":[{"call":"N1","version":"1.2","isNode":"true","tzMins":"60"}])"),
     .output = routingTrace(InpHeading + "\n    N1        v1.2\n         NODE tz=60")},
    {.name = "a display width of 2^32 is 0",
     .args = {"-c", "-l", "-w", "4294967296"},
     .input = routing("INP3", R"(,"nodes":[{"call":"N1","version":"1.2","isNode":"true","tzMins":"60"}])"),
     .output = routingTrace(InpHeading + "\n    N1       \n         v1.2\n         NODE\n         tz=60")},
    {.name = "transport fields far past their capacities",
     .args = {"-c", "-l"},
     .input = netrom("INFO", R"(,"l3Type":"NetRom","l3src":"G4ZLK","l3dst":"GB7RDG","ttl":"7","l4type":"INFO",)"
                             R"("toCct":")" + string(50, '9') + R"(","txSeq":"2","rxSeq":"3","paylen":"3000","payload":")" +
                                 string(3000, 'p') + "\"") +
              netrom("NRR", R"(,"l3Type":"NetRom","l4type":"NRR Request","nrrId":"5","nrrRoute":")" + string(3000, 'r') +
                                "\"") +
              netrom("ODD", R"(,"l3Type":"NetRom","l4type":")" + string(100, 'X') + R"(","toCct":"1","chokeFlag":false)"),
     .output = routingTrace("\n    NTRM: G4ZLK to GB7RDG ttl=7 cct=99999999 <INFO S2 R3> ilen=3000:\n    " +
                                string(2047, 'p'),
                            "INFO") +
               routingTrace(" <NRR Request> id=5\n    Route: " + string(2047, 'r'), "NRR") +
               routingTrace(" cct=1 <CHOKE>", "ODD")},
};

ZELK_GOLDEN_SUITE(HostileRouting, routingCases);

}  // namespace
