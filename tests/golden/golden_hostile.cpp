// Golden cases for hostile input: values far past their capacities, control
// bytes and numbers past the 32-bit range. Whatever arrives, the decoder must
// not crash, must show no raw control byte, and must decode the reports after
// it. Malformed streams and reports past the report buffer are in
// golden_framing.cpp; routing information out of the ordinary is in the NODES
// and INP3 tables of golden_routing.cpp.
#include <string>

#include "support/golden.h"
#include "support/reports.h"

namespace {

using std::string;
using namespace reports;

const string Esc = "\x1b";
const string Nul(1, '\0');

// ---------------------------------------------------------------------------
// Values far past their capacities are cut, and used as cut.

const std::vector<GoldenCase> capacityCases{
    {.name = "mandatory fields far past their capacity",
     .args = {"-c", "-l", "-W"},
     .input = R"({"@type":"L2Trace","reportFrom":")" + string(700, 'R') + R"(","port":")" + string(700, '7') +
              R"(","srce":")" + string(700, 'S') + R"(","dest":")" + string(700, 'D') + R"(","l2Type":")" +
              string(700, 'U') + R"(","time":0})",
     .output = "00:00:00 " + string(15, 'R') + "(" + string(15, '7') + ")  " + string(15, 'S') + ">" + string(15, 'D') +
               " <" + string(7, 'U') + ">\n"},
    {.name = "optional fields far past their capacity",
     .args = {"-c", "-l", "-H"},
     .input = "{" +
              fields("G4ZLK", R"(,"dirn":")" + repeat("received", 60) + R"(","isRF":")" + repeat("true", 100) +
                                  R"(","cr":")" + string(300, 'C') + R"(","pf":")" + string(300, 'P') + R"(","rseq":)" +
                                  string(300, '1') + R"(,"tseq":)" + string(300, '2') + R"(,"ilen":)" +
                                  string(300, '3') + R"(,"pid":")" + string(300, 'F') + R"(","ptcl":"DATA","icrc":")" +
                                  string(300, 'E') + "\"") +
              "}",
     .output = "01:02:03 G4ZLK port 2 (RF) rece:\n  G4ZLK-1>GB7RDG <UI CC PP R111 S222> ilen=" + string(10, '3') +
               " pid=" + string(10, 'F') + " DATA CRC=" + string(8, 'E') + "\n"},
    {.name = "an info text far past its capacity",
     .args = {"-c", "-l"},
     .input = report("G4ZLK", R"(,"ptcl":"DATA","info":")" + string(3500, 'i') + "\""),
     .output = trace("G4ZLK", " DATA:\n    " + string(1023, 'i'))},
    {.name = "a record type far past its capacity is not an L2 trace",
     .args = {"-c", "-l", "-W"},
     .input = R"({"@type":"L2Trace)" + string(500, 'x') +
              R"(","reportFrom":"G4ZLK","port":"2","srce":"A","dest":"B","l2Type":"UI"})" + report(),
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
                               R"(","ipLen":)" + string(100, '3') + R"(,"ipTTL":)" + string(100, '4') + R"(,"ipID":)" +
                               string(100, '5') + R"(,"ipPtcl":")" + string(100, '6') + R"(","ipProto":")" +
                               string(100, '7') + "\"") +
              report("ARP", R"(,"ptcl":"ARP","arpOp":")" + string(300, 'o') + R"(","arpSndAddr":")" + string(300, 's') +
                                R"(","arpTgtHw":")" + string(300, 't') + "\""),
     .output = trace("IP", " IP\n    IP: " + string(15, '1') + " > " + string(15, '2') + " iplen=" + string(6, '3') +
                               " ttl=" + string(3, '4') + " id=" + string(6, '5') + " ptcl=" + string(6, '6') + " " +
                               string(8, '7')) +
               trace("ARP", " ARP\n    ARP " + string(79, 'o') + "\n    snd=" + string(79, 's') +
                                " tgt_hw=" + string(79, 't'))},
    {.name = "transport fields far past their capacities",
     .args = {"-c", "-l"},
     .input =
         uiNetrom("INFO", R"(,"l3Type":"NetRom","l3src":"G4ZLK","l3dst":"GB7RDG","ttl":"7","l4type":"INFO",)"
                          R"("toCct":")" +
                              string(50, '9') + R"(","txSeq":"2","rxSeq":"3","paylen":"3000","payload":")" +
                              string(3000, 'p') + "\"") +
         uiNetrom("NRR",
                  R"(,"l3Type":"NetRom","l4type":"NRR Request","nrrId":"5","nrrRoute":")" + string(3000, 'r') + "\"") +
         uiNetrom("ODD", R"(,"l3Type":"NetRom","l4type":")" + string(100, 'X') + R"(","toCct":"1","chokeFlag":false)"),
     .output = uiNetromTrace(
                   "\n    NTRM: G4ZLK to GB7RDG ttl=7 cct=99999999 <INFO S2 R3> ilen=3000:\n    " + string(2047, 'p'),
                   "INFO") +
               uiNetromTrace(" <NRR Request> id=5\n    Route: " + string(2047, 'r'), "NRR") +
               uiNetromTrace(" cct=1 <CHOKE>", "ODD")},
};
ZELK_GOLDEN_SUITE(HostileCapacities, capacityCases);

// ---------------------------------------------------------------------------
// Control bytes: a value can never move the operator's cursor, clear the
// screen or ring the bell; a zero byte ends the text it stands in.

const std::vector<GoldenCase> controlByteCases{
    {.name = "ESC BEL DEL CR and LF in values are shown as dots",
     .args = {"-c", "-l"},
     .input =
         "{" + fields("G8" + Esc + "[2J\a", ",\"pid\":\"F0\x7f\",\"ptcl\":\"DATA\",\"info\":\"one\rtwo\n\x01x\"") + "}",
     .output = "01:02:03 G8.[2J.(2)  G4ZLK-1>GB7RDG <UI> pid=F0. DATA:\n    one.two..x\n"},
    {.name = "TAB and UTF-8 in values are kept",
     .args = {"-c", "-l"},
     .input = report("G4ZLK", R"(,"ptcl":"DATA","info":"a)"
                              "\t"
                              "b Gr\xc3\xbc\xc3\x9f"
                              "e\""),
     .output = trace("G4ZLK",
                     " DATA:\n    a\tb Gr\xc3\xbc\xc3\x9f"
                     "e")},
    {.name = "the raw report keeps TAB LF and CR and shows other control bytes as dots",
     .args = {"-c", "-l", "-j"},
     .input = "{" + fields("G4ZLK", ",\t\"a\":\"" + Esc + "]0;title\a\",\r\n\"b\":\"\x7f\"") + "}",
     .output = "Including JSON data\n" + fields("G4ZLK", ",\t\"a\":\".]0;title.\",\r\n\"b\":\".\"") + "\n" + trace()},
    {.name = "raw report with control bytes made harmless",
     .args = {"-c", "-j"},
     .input = ui(std::string(R"("info":"a)") + "\x1b[2J\x07\t\r\x7f" + "\xc3\xa9" + "\"," + R"("ptcl":"DATA")"),
     .output = "Including JSON data\n" +
               fields("G4ZLK", R"(,"info":"a.[2J.)"
                               "\t.."
                               "\xc3\xa9"
                               R"(","ptcl":"DATA")") +
               "\n\n01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI> DATA:\n    a.[2J.\t..\xc3\xa9\n"},
    // A CR on its own would return the cursor and let the report's text
    // overwrite the line already on the screen; a CRLF line end is harmless.
    {.name = "raw report keeps CRLF and shows a lone CR as a dot",
     .args = {"-c", "-l", "-s", "-j"},
     .input = "{\"@type\":\"L2Trace\",\r\n\"reportFrom\":\"N0\",\r\"port\":\"1\",\"srce\":\"A\",\"dest\":\"B\","
              "\"l2Type\":\"UI\"\r}",
     .output = "Including JSON data\nTime stamp disabled\n"
               "\"@type\":\"L2Trace\",\r\n\"reportFrom\":\"N0\",.\"port\":\"1\",\"srce\":\"A\",\"dest\":\"B\","
               "\"l2Type\":\"UI\".\n"
               "N0(1)  A>B <UI>\n"},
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
    {.name = "a zero byte ends the text the decoder sees",
     .args = {"-c", "-l"},
     .input = ui(Nul + R"("pid":240)"),
     .output = "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"},
    {.name = "a NUL byte ends the report text for the field reader",
     .args = {"-c", "-l", "-W"},
     .input = std::string(R"({"@type":"L2Trace","reportFrom":"N0","port":"1","srce":"A","dest":"B","x":"a)") + '\0' +
              R"(","l2Type":"UI","time":0})",
     .output = "[Mandatory field missing]\n"},
    {.name = "a zero byte in a key before the mandatory fields",
     .args = {"-c", "-l", "-W"},
     .input = R"({"@type":"L2Trace","x)" + Nul +
              R"(y":1,"reportFrom":"G4ZLK","port":"2","srce":"A","dest":"B","l2Type":"UI"})" + Nul + report(),
     .output = "[Mandatory field missing]\n" + trace()},
};
ZELK_GOLDEN_SUITE(HostileControlBytes, controlByteCases);

// ---------------------------------------------------------------------------
// Numbers past the 32-bit range: the digits saturate at the 64-bit range and
// the low 32 bits are kept, as the C library's conversion gives them.

const std::vector<GoldenCase> numberCases{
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

}  // namespace
