// Golden cases for NET/ROM routing information: NODES broadcasts and INP3
// routing unicasts.
#include <string>

#include "support/golden.h"
#include "support/reports.h"

namespace {

using namespace reports;

// ---------------------------------------------------------------------------
// NODES broadcasts

const std::string NodesSummary = "01:02:03 GB7WLN(1)  GB7CHT>NODES <UI> NET/ROM";
const std::string NodesHeading = NodesSummary + "\n    NODES Broadcast from CHTNOD:";

const std::vector<GoldenCase> nodesCases{
    {.name = "routes in array order",
     .args = {"-c", "-l"},
     .input = nodes(R"("fromAlias":"CHTNOD","nodes":[{"call":"GB7RDG","alias":"RDGNOD","via":"GB7CHT","qual":"200"},)"
                    R"({"call":"G4KVM-2","alias":"KVM","via":"GB7CHT","qual":150},)"
                    R"({"call":"GB7XYZ-15","alias":"XYZBBS","via":"G4ZLK-1","qual":"99"}])"),
     .output = NodesHeading + "\n    GB7RDG:RDGNOD via GB7CHT qlty=200"
                              "\n    G4KVM-2:KVM via GB7CHT qlty=150"
                              "\n    GB7XYZ-15:XYZBBS via G4ZLK-1 qlty=99\n"},
    // Each route's keys are found wherever they stand in it: in another
    // order, in capitals, repeated (the first counts), and as the text of
    // a value, which is an occurrence of the key whose value follows the
    // next colon.
    {.name = "route keys in any order, in capitals, repeated or as values",
     .args = {"-c", "-l"},
     .input = nodes(R"("fromAlias":"CHTNOD","nodes":[{"qual":"10","via":"V1","alias":"A1","call":"N1"},)"
                    R"({"CALL":"N2","Alias":"A2","VIA":"V2","QUAL":"20"},)"
                    R"({"call":"N3","call":"X3","alias":"A3","via":"V3","qual":"30"},)"
                    R"({"call":"via","alias":"A4","via":"V4","qual":"40"}])"),
     .output = NodesHeading + "\n    N1:A1 via V1 qlty=10"
                              "\n    N2:A2 via V2 qlty=20"
                              "\n    N3:A3 via V3 qlty=30"
                              "\n    via:A4 via A4 qlty=40\n"},
    {.name = "values are cut to their capacities",
     .args = {"-c", "-l"},
     .input = nodes(
         R"("fromAlias":"CHTNODE","nodes":[{"call":"GB7ABCDEF-12","alias":"LONGALIAS","via":"G9VERYLONG-1","qual":"2550"}])"),
     .output = NodesSummary + "\n    NODES Broadcast from CHTNOD:\n    GB7ABCDEF:LONGAL via G9VERYLON qlty=255\n"},
    // Control bytes show as '.', TAB as itself, also in a value cut at its
    // capacity; the second route's call stands last in the report's routes,
    // too near the end of what the lookups read for a block to be read.
    {.name = "control bytes in route values",
     .args = {"-c", "-l"},
     .input = nodes(R"("fromAlias":"CHTNOD","nodes":[{"call":"GB7)" + std::string("\x01\x1f") + R"(ABC-1","alias":"A)" +
                    std::string("\x7f") + "B\tC" + R"(","via":"V)" + std::string("\x02") + R"(","qual":"1)" +
                    std::string("\x03") + R"("},)" + R"({"qual":"2","via":"V9","alias":"ALIAS9","call":"GB7LONG)" +
                    std::string("\x05") + R"(-12"}])"),
     .output = NodesHeading + "\n    GB7..ABC-:A.B\tC via V. qlty=1."
                              "\n    GB7LONG.-:ALIAS9 via V9 qlty=2\n"},
    {.name = "a key missing from a route is taken from a later route",
     .args = {"-c", "-l"},
     .input = nodes(R"("fromAlias":"CHTNOD","nodes":[{"call":"GB7RDG","alias":"RDGNOD","qual":"200"},)"
                    R"({"alias":"NOCALL","via":"GB7AAA","qual":"100"},)"
                    R"({"call":"GB7BBB","alias":"BBB","via":"GB7BBC","qual":"90"}])"),
     .output = NodesHeading + "\n    GB7RDG:RDGNOD via GB7AAA qlty=200"
                              "\n    GB7BBB:NOCALL via GB7AAA qlty=100"
                              "\n    GB7BBB:BBB via GB7BBC qlty=90\n"},
    // Route lookups run to the end of the report, not of the route, so each
    // of the 1250 empty routes shows the one full route that follows them.
    {.name = "a NODES array with over a thousand routes",
     .args = {"-c", "-l"},
     .input = uiRouting("NODES", R"(,"fromAlias":"RDG","nodes":[)" + repeat("{},", 1250) +
                                     R"({"call":"G4ZLK","alias":"PZT","via":"G4ZLK-1","qual":"200"}])"),
     .output = uiNetromTrace("\n    NODES Broadcast from RDG:" + repeat("\n    G4ZLK:PZT via G4ZLK-1 qlty=200", 1251))},
    // The walk steps from one "}" to the next, also inside strings; the
    // step inside "A}B" takes N2's call and alias but still N1's neighbour.
    {.name = "braces inside NODES route values",
     .args = {"-c", "-l"},
     .input = uiRouting("NODES", R"(,"fromAlias":"RDG","nodes":[{"call":"N1","alias":"A}B","via":"V1","qual":"1"},)"
                                 R"({"call":"N2","alias":"C","via":"V2","qual":"2"}])"),
     .output = uiNetromTrace("\n    NODES Broadcast from RDG:\n    N1:A}B via V1 qlty=1\n    N2:C via V1 qlty=1"
                             "\n    N2:C via V2 qlty=2")},
    // The field reader's index covers the text up to the NUL byte: N2's
    // neighbour and quality stand after it, and the walk ends there.
    {.name = "a NUL byte in a NODES array ends the routes",
     .args = {"-c", "-l"},
     .input =
         uiRouting("NODES", R"(,"fromAlias":"RDG","nodes":[{"call":"N1","alias":"A","via":"V1","qual":"1"},"}","}",)"
                            R"({"call":"N2","alias":"B")" +
                                std::string(1, '\0') + R"(,"via":"V2","qual":"2"}])"),
     .output = uiNetromTrace("\n    NODES Broadcast from RDG:\n    N1:A via V1 qlty=1" + repeat("\n    N2:B", 3))},
    // Keys that are strings in the array, and one colon far ahead for all
    // of them: each step of the walk finds the same value.
    {.name = "NODES route keys without colons take the value after a later key",
     .args = {"-c", "-l"},
     .input = uiRouting("NODES", R"(,"fromAlias":"RDG","nodes":["call","}","via","}",{"qual"  :   "9"}])"),
     .output = uiNetromTrace("\n    NODES Broadcast from RDG:\n    9 via 9 qlty=9 via 9 qlty=9 qlty=9")},
    // Keys of the same length that the field reader files beside "call",
    // "via" and "qual" are passed over, before and after the keys.
    {.name = "look-alike keys in NODES routes",
     .args = {"-c", "-l"},
     .input = uiRouting("NODES", R"(,"fromAlias":"RDG","nodes":[{"cyaa":"X1","knc":"X2","call":"N1","alias":"A",)"
                                 R"("via":"V1","qual":"1"},{"ecba":"X3","kee":"X4","heaa":"5","call":"N2","alias":"B",)"
                                 R"("via":"V2","qual":"2"},{"stca":"6","CALL":"N3"}])"),
     .output =
         uiNetromTrace("\n    NODES Broadcast from RDG:\n    N1:A via V1 qlty=1\n    N2:B via V2 qlty=2\n    N3")},
    {.name = "a last route without call continues the line before",
     .args = {"-c", "-l"},
     .input = nodes(R"("fromAlias":"CHTNOD","nodes":[{"call":"GB7RDG","alias":"RDGNOD","via":"GB7CHT","qual":"200"},)"
                    R"({"alias":"LAST","qual":"9"}])"),
     .output = NodesHeading + "\n    GB7RDG:RDGNOD via GB7CHT qlty=200:LAST qlty=9\n"},
    {.name = "keys after the array are found by every route and after the last",
     .args = {"-c", "-l"},
     .input = nodes(R"("fromAlias":"CHTNOD","nodes":[{"call":"GB7RDG","alias":"RDGNOD","qual":"200"}],"via":"GB7ZZZ")"),
     .output = NodesHeading + "\n    GB7RDG:RDGNOD via GB7ZZZ qlty=200 via GB7ZZZ\n"},
    {.name = "nodes before fromAlias is not found",
     .args = {"-c", "-l", "-W"},
     .input = nodes(R"("nodes":[{"call":"GB7RDG","alias":"RDGNOD","via":"GB7CHT","qual":"200"}],"fromAlias":"CHTNOD")"),
     .output = NodesHeading + " [missing 'nodes' array]\n"},
    {.name = "missing nodes array is silent without warnings",
     .args = {"-c", "-l"},
     .input = nodes(R"("fromAlias":"CHTNOD","nodes":"none")"),
     .output = NodesHeading + "\n"},
    {.name = "empty array shows the heading only",
     .args = {"-c", "-l", "-W"},
     .input = nodes(R"("fromAlias":"CHTNOD","nodes":[])"),
     .output = NodesHeading + "\n"},
    {.name = "missing fromAlias",
     .args = {"-c", "-l", "-W"},
     .input = nodes(R"("nodes":[{"call":"GB7RDG"}])") + nodes(R"("alias":"CHTNOD","nodes":[])"),
     .output = NodesSummary + " [missing 'fromAlias']\n" + NodesSummary + " [missing 'fromAlias']\n"},
    {.name = "missing fromAlias is silent without warnings",
     .args = {"-c", "-l"},
     .input = nodes(R"("nodes":[{"call":"GB7RDG"}])"),
     .output = NodesSummary + "\n"},
    {.name = "contents not decoded with -n",
     .args = {"-c", "-l", "-n"},
     .input = nodes(R"("fromAlias":"CHTNOD","nodes":[{"call":"GB7RDG","alias":"RDGNOD","via":"GB7CHT","qual":"200"}])"),
     .output = "Not decoding NODES broadcasts\n" + NodesSummary + " NODES Broadcast\n"},
};
ZELK_GOLDEN_SUITE(Nodes, nodesCases);

// ---------------------------------------------------------------------------
// INP3 routing unicasts

const std::string Inp3Summary = "01:02:03 GB7WLN(1)  GB7CHT>GB7WLN <UI> NET/ROM";
const std::string Inp3Title = "\n    INP3 Routing Unicast:";
const std::string Inp3Heading = Inp3Summary + Inp3Title;

// The fixed fields of a record, taking it to column 45.
const std::string Rdg = R"("call":"GB7RDG","hops":2,"tt":150,"alias":"RDGNOD")";
const std::string RdgLine = "\n    GB7RDG     hp=2   tt=150    Alias=RDGNOD";
// Latitude and longitude take it on to column 61.
const std::string RdgPlace = Rdg + R"(,"latitude":"51.4778","longitude":"-0.0015")";
const std::string RdgPlaceLine = RdgLine + " 51.4778 -0.0015";

// Every kind of tested piece, for the display widths that always wrap.
const std::string EveryPiece = inp3("{" + RdgPlace +
                                    R"(,"software":"ZkNod","version":"504j","isNode":true,"isBBS":false,"isRMS":true,)"
                                    R"("timestamp":"2026-12-15T08:00:00Z","tzMins":"60"},)"
                                    R"({"call":"G4KVM","timestamp":18000,"tzMins":"0"})");

const std::vector<GoldenCase> inp3Cases{
    {.name = "call, hops, trip time and alias are padded",
     .args = {"-c", "-l"},
     .input = inp3(R"({"call":"G4KVM","hops":1,"tt":12},)"
                   R"({"call":"GB7RDG-10","hops":"123","tt":"99999","alias":"RDG"})"),
     .output = Inp3Heading + "\n    G4KVM      hp=1   tt=12   "
                             "\n    GB7RDG-10  hp=12  tt=99999  Alias=RDG   \n"},
    {.name = "records never take keys from each other",
     .args = {"-c", "-l"},
     .input = inp3("{" + Rdg + R"(,"isNode":true},{"call":"G4KVM","tt":12},{"hops":3,"tt":40})"),
     .output = Inp3Heading + RdgLine + " NODE" + "\n    G4KVM      tt=12     hp=3   tt=40   \n"},
    // The padded fields come first whatever the record's order, and the
    // columns they take count towards the wrap of those after them.
    {.name = "a record's fields are written in their own order, not the record's",
     .args = {"-c", "-l"},
     .input = inp3(R"({"isBBS":true,"tzMins":"60","version":"5","software":"ZkNod","isNode":true,"alias":"RDG",)"
                   R"("tt":9,"longitude":"-0.0015","hops":1,"latitude":"51.4778","call":"N1"})"),
     .output = Inp3Heading + "\n    N1         hp=1   tt=9      Alias=RDG    51.4778 -0.0015 S/W=ZkNod v5 NODE"
                             "\n         BBS tz=60\n"},
    // A record is cut at its first "}", so N1 shows the nested hops; the
    // walk then goes on from that "}", so the object nested in N3 after an
    // empty one reads as a record of its own.
    {.name = "INP3 records with nested objects",
     .args = {"-c", "-l"},
     .input =
         uiRouting("INP3", R"(,"nodes":[{"call":"N1","x":{"hops":"9"},"hops":"1","tt":"5"},{"call":"N2","hops":"2"},)"
                           R"({"call":"N3","a":{},"b":{"call":"N9","tt":"7"}}])"),
     .output = uiNetromTrace(Inp3Title + "\n    N1         hp=9 " + "\n    N2         hp=2 " + "\n    N3       " +
                             "\n    N9         tt=7    ")},
    {.name = "each record is looked up in its first 1023 characters",
     .args = {"-c", "-l"},
     // The value "5" ends at the copy's last character; then one character
     // too long, leaving the value empty; then the key's ':' cut off.
     .input = inp3(longRecord(986) + "," + longRecord(987) + "," + longRecord(989)),
     .output = Inp3Heading + "\n    G4KVM     tz=5\n    G4KVM     tz=\n    G4KVM    \n"},
    // The first record is cut at 1023 characters, inside its padding, so its
    // alias is not found; the record after it is whole.
    {.name = "an INP3 record past 1023 characters",
     .args = {"-c", "-l"},
     .input = uiRouting("INP3", R"(,"nodes":[{"call":"G4ZLK","hops":"1","tt":"30","pad":")" + std::string(1100, 'x') +
                                    R"(","alias":"PZT"},{"call":"GB7RDG","hops":"2","tt":"120","alias":"RDG"}])"),
     .output = uiNetromTrace(Inp3Title + "\n    G4ZLK      hp=1   tt=30   " +
                             "\n    GB7RDG     hp=2   tt=120    Alias=RDG   ")},
    {.name = "wrap at 80 columns comes when a piece would reach column 80",
     .args = {"-c", "-l"},
     .input = inp3("{" + RdgPlace + R"(,"software":"ZkNod504","isNode":true,"isBBS":true},)" +   // NODE at 74
                   "{" + RdgPlace + R"(,"software":"NodeLnx 5","isNode":true,"isBBS":true},)" +  // NODE at 75
                   "{" + RdgPlace + R"(,"software":"ZkNod","version":"5.0.1b"},)" +              // 71 + 2 + 6
                   "{" + RdgPlace + R"(,"software":"ZkNod","version":"5.0.1-b"})"),              // 71 + 2 + 7
     .output = Inp3Heading +                                                                     //
               RdgPlaceLine + " S/W=ZkNod504 NODE\n         BBS" +                               //
               RdgPlaceLine + " S/W=NodeLnx 5\n         NODE BBS" +                              //
               RdgPlaceLine + " S/W=ZkNod v5.0.1b" +                                             //
               RdgPlaceLine + " S/W=ZkNod\n         v5.0.1-b\n"},
    {.name = "width 0 wraps before every tested piece",
     .args = {"-c", "-l", "-w", "0"},
     .input = EveryPiece,
     .output = Inp3Heading + RdgPlaceLine +
               " S/W=ZkNod\n         v504j\n         NODE\n         RMS"
               "\n         2026-12-15T08:00:00Z\n         tz=60"
               "\n    G4KVM    \n         tz=0\n"},
    {.name = "a negative width wraps capabilities and time stamps but not version or tz",
     .args = {"-c", "-l", "--width", "-1"},  // the long name, and an argument that begins with '-'
     .input = EveryPiece,
     .output = Inp3Heading + RdgPlaceLine +
               " S/W=ZkNod v504j\n         NODE\n         RMS"
               "\n         2026-12-15T08:00:00Z tz=60"
               "\n    G4KVM     tz=0\n"},
    {.name = "a display width of 2^32 + 80 is 80",
     .args = {"-c", "-l", "-w", "4294967376"},
     .input = uiRouting("INP3", R"(,"nodes":[{"call":"N1","version":"1.2","isNode":"true","tzMins":"60"}])"),
     .output = uiNetromTrace(Inp3Title + "\n    N1        v1.2 NODE tz=60")},
    // Saturates to -1: the capability test wraps, the unsigned version and
    // zone tests never do.
    {.name = "a saturated display width is negative",
     .args = {"-c", "-l", "-w", "99999999999999999999"},
     .input = uiRouting("INP3", R"(,"nodes":[{"call":"N1","version":"1.2","isNode":"true","tzMins":"60"}])"),
     .output = uiNetromTrace(Inp3Title + "\n    N1        v1.2\n         NODE tz=60")},
    {.name = "a display width of 2^32 is 0",
     .args = {"-c", "-l", "-w", "4294967296"},
     .input = uiRouting("INP3", R"(,"nodes":[{"call":"N1","version":"1.2","isNode":"true","tzMins":"60"}])"),
     .output = uiNetromTrace(Inp3Title + "\n    N1       \n         v1.2\n         NODE\n         tz=60")},
    {.name = "capabilities show only for the value true",
     .args = {"-c", "-l"},
     .input = inp3(
         R"({"call":"GB7RDG","isNode":true,"isBBS":"true","isPMS":true,"isKWChat":true,"isQBChat":true,"isRMS":true,"isDXClUS":true},)"
         R"({"call":"G4KVM","isNode":false,"isBBS":"TRUE","isPMS":1,"isKWChat":"yes","isQBChat":"true ","isRMS":"","isDXClUS":null},)"
         R"({"call":"GB7XYZ","isRMS":true})"),
     .output = Inp3Heading + "\n    GB7RDG    NODE BBS PMS KWCHAT QBCHAT RMS DXCLUS"
                             "\n    G4KVM    "
                             "\n    GB7XYZ    RMS\n"},
    {.name = "time stamps as written, as local time, or not at all",
     .args = {"-c", "-l"},
     .input = inp3(R"({"call":"A","timestamp":"2026-12-15T08:00:00Z"},{"call":"B","timestamp":18000},)"
                   R"({"call":"C","timestamp":18001},{"call":"D","timestamp":"1765800000"},)"
                   R"({"call":"E","timestamp":-1},{"call":"F","timestamp":"2026-12-15t08:00:00"},)"
                   R"({"call":"G","timestamp":"99999999999"},{"call":"H","timestamp":"soon"})"),
     .output = Inp3Heading + "\n    A         2026-12-15T08:00:00Z"
                             "\n    B        "
                             "\n    C         01/01 05:00"
                             "\n    D         15/12 12:00"
                             "\n    E         31/12 23:59"
                             "\n    F        "
                             "\n    G         16/11 09:46"
                             "\n    H        \n"},
    {.name = "INP3 timestamps past the 32-bit range",
     .args = {"-c", "-l"},
     .input = uiRouting("INP3", R"(,"nodes":[{"call":"T1","timestamp":"99999999999999999999"},)"
                                R"({"call":"T2","timestamp":"4294967296"},{"call":"T3","timestamp":"4294985297"},)"
                                R"({"call":"T4","timestamp":"2147483648"},)"
                                R"({"call":"T5","timestamp":"2026-12-15T08:00:00Z)" +
                                    std::string(40, 'x') + R"("}])"),
     .output = uiNetromTrace(Inp3Title +
                             "\n    T1        04/12 15:30"  // saturates: 2^63 - 1
                             "\n    T2        07/02 06:28"  // 2^32, in 2106
                             "\n    T3        07/02 11:28"  // 2^32 + 18001
                             "\n    T4        19/01 03:14"  // 2^31, the first second a 32-bit count misses
                             "\n    T5        2026-12-15T08:00:00Z" +
                             std::string(20, 'x'))},
    {.name = "a written time stamp wraps sooner than a local one",
     .args = {"-c", "-l"},
     // Column 59 before the time stamp: 59 + 21 reaches 80, 59 + 12 does not.
     .input = inp3("{" + Rdg + R"(,"software":"NodeLnx 5","timestamp":"2026-12-15T08:00:00Z"},)" + "{" + Rdg +
                   R"(,"software":"NodeLnx 5","timestamp":1765800000})"),
     .output = Inp3Heading + RdgLine + " S/W=NodeLnx 5\n         2026-12-15T08:00:00Z" + RdgLine +
               " S/W=NodeLnx 5 15/12 12:00\n"},
    // Keys of the same length that the field reader files beside "call"
    // and "hops" are passed over; the last record has no call, so its trip
    // time continues N2's line.
    {.name = "look-alike keys in INP3 records",
     .args = {"-c", "-l"},
     .input =
         uiRouting("INP3", R"(,"nodes":[{"call":"N1","hiba":"7","hops":"1","tt":"5"},)"
                           R"({"sxda":"8","cyaa":"9","call":"N2","hops":"2"},{"hiba":"3"},{"ecba":"N4","tt":"4"}])"),
     .output = uiNetromTrace(Inp3Title + "\n    N1         hp=1   tt=5    \n    N2         hp=2   tt=4    ")},
    // A record's key is found only with its colon inside the record; a NUL
    // byte cuts the last record and ends its alias.
    {.name = "INP3 keys whose colon lies in the next record",
     .args = {"-c", "-l"},
     .input = uiRouting("INP3", R"(,"nodes":[{"call"},{:"N1","hops":"1"},{"call":"N2","tt"},{:"7","alias":"A)" +
                                    std::string(1, '\0') + R"(B"}],"tt":"8")"),
     .output = uiNetromTrace(Inp3Title + "  hp=1 \n    N2         Alias=A     ")},
    {.name = "missing nodes array and empty array",
     .args = {"-c", "-l", "-W"},
     .input = routing("INP3", R"("records":[])", "GB7WLN") + inp3(""),
     .output = Inp3Heading + " [missing 'nodes' array]\n" + Inp3Heading + "\n"},
    {.name = "contents not decoded with -i",
     .args = {"-c", "-l", "-i"},
     .input = inp3(R"({"call":"G4KVM","hops":1,"tt":12})"),
     .output = "Not decoding INP3 unicasts\n" + Inp3Summary + " INP3\n"},
};
ZELK_GOLDEN_SUITE(Inp3, inp3Cases);

}  // namespace
