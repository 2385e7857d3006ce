// Golden cases for the L2 trace report decoder: decoration, time stamp,
// header, frame summary, warnings and the selection of frames.
#include <string>

#include "support/golden.h"
#include "support/reports.h"

namespace {

using namespace reports;

// As a std::string it can be joined to a literal with +, which two literals cannot. The table
// below copies it during static initialization, so it must stay defined first. In the expected
// output it starts a colour sequence, which comes before the time stamp and, without -l, before
// the line break as well.
const std::string Esc = "\x1b";

// Colour and tag read the direction differently. The tag is its first letter in upper case, so "x"
// gives X and "Rcvd" gives R. The colour needs an exact "rcvd" or "sent", so "Rcvd" gets R with
// the colour of an unknown direction, 93. An isRF that is neither true nor false gives colour 0
// whatever the direction, yet the -H header shows such a value as Non-RF and leaves the kind out
// only when isRF is absent. Summary fields print in a fixed order, not in report order: "rseq"
// before "cr" still gives <RR R R7>.
const std::vector<GoldenCase> traceCases{
    {.name = "defaults: colour, blank line, time stamp, tag and summary",
     .args = {},
     .input = ui(R"("dirn":"rcvd","isRF":true)"),
     .output = Esc + "[92m\n01:02:03 G4ZLK(2)R G4ZLK-1>GB7RDG <UI>\n"},
    {.name = "colour by port kind and direction",
     .args = {"-l"},
     .input = ui(R"("isRF":true,"dirn":"rcvd")") + ui(R"("isRF":true,"dirn":"sent")") +
              ui(R"("isRF":true,"dirn":"x")") + ui(R"("isRF":false,"dirn":"rcvd")") +
              ui(R"("isRF":false,"dirn":"sent")") + ui(R"("isRF":false)") + ui(R"("isRF":"T","dirn":"rcvd")") +
              ui(R"("dirn":"Rcvd","isRF":true)"),
     .output = Esc + "[92m01:02:03 G4ZLK(2)R G4ZLK-1>GB7RDG <UI>\n" + Esc +
               "[91m01:02:03 G4ZLK(2)S G4ZLK-1>GB7RDG <UI>\n" + Esc + "[93m01:02:03 G4ZLK(2)X G4ZLK-1>GB7RDG <UI>\n" +
               Esc + "[38;2;50;255;150m01:02:03 G4ZLK(2)R G4ZLK-1>GB7RDG <UI>\n" + Esc +
               "[38;2;255;150;150m01:02:03 G4ZLK(2)S G4ZLK-1>GB7RDG <UI>\n" + Esc +
               "[94m01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n" + Esc + "[0m01:02:03 G4ZLK(2)R G4ZLK-1>GB7RDG <UI>\n" +
               Esc + "[93m01:02:03 G4ZLK(2)R G4ZLK-1>GB7RDG <UI>\n"},
    {.name = "frame summary with every optional field",
     .args = {"-c", "-l"},
     .input = frame("G4KVM", "GB7WLN-2", "I",
                    R"("cr":"C","pf":"P","rseq":3,"tseq":"5","ilen":212,"pid":207,"ptcl":"OTHER","info":"not shown")") +
              frame("G4KVM", "GB7WLN-2", "RR", R"("rseq":7,"cr":"R")"),
     .output = "01:02:03 G4ZLK(2)  G4KVM>GB7WLN-2 <I C P R3 S5> ilen=212 pid=207 OTHER\n"
               "01:02:03 G4ZLK(2)  G4KVM>GB7WLN-2 <RR R R7>\n"},
    {.name = "values longer than their capacity are cut",
     .args = {"-c", "-l"},
     .input = frame("ABCDEFGHIJKLMNOPQ", "D", "FRAMETYPE", R"("rseq":12345,"ilen":"12345678901234")"),
     .output = "01:02:03 G4ZLK(2)  ABCDEFGHIJKLMNO>D <FRAMETY R123> ilen=1234567890\n"},
    {.name = "data frames show the info text, else the check value",
     .args = {"-c", "-l"},
     .input = ui(R"("ptcl":"DATA","info":"Hello world","icrc":"AB12")") + ui(R"("ptcl":"DATA","icrc":"AB12")") +
              ui(R"("ptcl":"DATA")") + ui(R"("ptcl":"data","info":"case counts")"),
     .output = "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI> DATA:\n    Hello world\n"
               "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI> DATA CRC=AB12\n"
               "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI> DATA\n"
               "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI> data\n"},
    {.name = "header on a line of its own",
     .args = {"-c", "-l", "-H"},
     .input = ui(R"("isRF":true,"dirn":"rcvd")") + ui(R"("isRF":false,"dirn":"sent")") + ui(R"("isRF":"yes")") + ui(),
     .output = "01:02:03 G4ZLK port 2 (RF) rcvd:\n  G4ZLK-1>GB7RDG <UI>\n"
               "01:02:03 G4ZLK port 2 (Non-RF) sent:\n  G4ZLK-1>GB7RDG <UI>\n"
               "01:02:03 G4ZLK port 2 (Non-RF):\n  G4ZLK-1>GB7RDG <UI>\n"
               "01:02:03 G4ZLK port 2:\n  G4ZLK-1>GB7RDG <UI>\n"},
};
ZELK_GOLDEN_SUITE(Trace, traceCases);

// The time stamp: the "time" value cut to 20 characters, read as a 64-bit
// number (the digits saturate at the 64-bit range), and shown as the time of
// day in UTC, also before the epoch and after 2038.
const std::vector<GoldenCase> timeStampCases{
    {.name = "time stamps: zero, and numbers past 32 bits",
     .args = {"-c", "-l"},
     .input = timed("0") + timed("99999999999"),
     .output = "00:00:00 G4ZLK(2)  A>B <UI>\n09:46:39 G4ZLK(2)  A>B <UI>\n"},  // the second in 5138
    {.name = "time stamps before the epoch and at the ends of the 32-bit range",
     .args = {"-c", "-l"},
     .input = timed("-1", "N0", "1") + timed("-86401", "N0", "1") + timed("2147483647", "N0", "1") +
              timed("-2147483648", "N0", "1") + timed("86399", "N0", "1"),
     .output = "23:59:59 N0(1)  A>B <UI>\n23:59:59 N0(1)  A>B <UI>\n03:14:07 N0(1)  A>B <UI>\n"
               "20:45:52 N0(1)  A>B <UI>\n23:59:59 N0(1)  A>B <UI>\n"},
    {.name = "times past the 32-bit range",
     .args = {"-c", "-l"},
     .input = timed("4294971019") + timed("99999999999999999999") + timed("\"-99999999999999999999\"") +
              timed("2147483648") + timed("-4294967296") + timed("-1"),
     .output = "07:30:19 G4ZLK(2)  A>B <UI>\n"  // 2^32 + 3723, in 2106
               "15:30:07 G4ZLK(2)  A>B <UI>\n"  // saturates: 2^63 - 1
               "08:29:52 G4ZLK(2)  A>B <UI>\n"  // cut to 20 characters, saturates: -2^63
               "03:14:08 G4ZLK(2)  A>B <UI>\n"  // 2^31, the first second a 32-bit count misses
               "17:31:44 G4ZLK(2)  A>B <UI>\n"  // -2^32, in 1833
               "23:59:59 G4ZLK(2)  A>B <UI>\n"},
    // "time" keeps 20 characters: the zeros alone.
    {.name = "a time cut to its capacity before conversion",
     .args = {"-c", "-l"},
     .input =
         R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"G4ZLK-1","dest":"GB7RDG","l2Type":"UI","time":")" +
         std::string(40, '0') + "3723\"}",
     .output = "00:00:00 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"},
    {.name = "-s leaves the time stamp out",
     .args = {"-c", "-l", "-s"},
     .input = timed("3723") + timed("-1"),
     .output = "Time stamp disabled\nG4ZLK(2)  A>B <UI>\nG4ZLK(2)  A>B <UI>\n"},

    // --time: 1799014400 is 2027-01-03 22:13:20 UTC.
    {.name = "--time=hms is the default stamp",
     .args = {"-c", "-l", "--time=hms"},
     .input = timed("1799014400") + timed("-1"),
     .output = "22:13:20 G4ZLK(2)  A>B <UI>\n23:59:59 G4ZLK(2)  A>B <UI>\n"},
    {.name = "--time=date",
     .args = {"-c", "-l", "--time=date"},
     .input = timed("1799014400") + timed("1799014401"),
     .output = "2027-01-03 22:13:20 G4ZLK(2)  A>B <UI>\n2027-01-03 22:13:21 G4ZLK(2)  A>B <UI>\n"},
    {.name = "--time=iso, before 1970, past 2038 and at the ends of 64 bits",
     .args = {"-c", "-l", "--time=iso"},
     .input = timed("1799014400") + timed("-1") + timed("2147483648") + timed("99999999999") +
              timed("99999999999999999999") + timed("\"-99999999999999999999\"") + timed("-62167219201"),
     .output = "2027-01-03T22:13:20Z G4ZLK(2)  A>B <UI>\n"
               "1969-12-31T23:59:59Z G4ZLK(2)  A>B <UI>\n"
               "2038-01-19T03:14:08Z G4ZLK(2)  A>B <UI>\n"
               "5138-11-16T09:46:39Z G4ZLK(2)  A>B <UI>\n"
               "292277026596-12-04T15:30:07Z G4ZLK(2)  A>B <UI>\n"   // 2^63 - 1
               "-292277022657-01-27T08:29:52Z G4ZLK(2)  A>B <UI>\n"  // -2^63
               "-0001-12-31T23:59:59Z G4ZLK(2)  A>B <UI>\n"},        // the second before year 0 began
    {.name = "--time=epoch: the seconds as read, in 64 bits",
     .args = {"-c", "-l", "--time=epoch"},
     .input = timed("1799014400") + timed("-1") + timed("\" 4294967296x\"") + timed("99999999999999999999"),
     .output = "1799014400 G4ZLK(2)  A>B <UI>\n-1 G4ZLK(2)  A>B <UI>\n4294967296 G4ZLK(2)  A>B <UI>\n"
               "9223372036854775807 G4ZLK(2)  A>B <UI>\n"},
    {.name = "--time=delta: seconds since the trace before, filtered reports not counted",
     .args = {"-c", "-l", "--time=delta", "-r", "G4ZLK"},
     .input = timed("1799014400") + timed("1799014403") + timed("1799014404", "OTHER") + timed("1799014410") +
              timed("1799014401") + timed("\"-99999999999999999999\"") + timed("99999999999999999999"),
     .output = "Showing reports from node 'G4ZLK' only\n"
               "0.000 G4ZLK(2)  A>B <UI>\n3.000 G4ZLK(2)  A>B <UI>\n7.000 G4ZLK(2)  A>B <UI>\n"
               "-9.000 G4ZLK(2)  A>B <UI>\n"
               "-9223372036854775808.000 G4ZLK(2)  A>B <UI>\n"   // saturated: -2^63 - 1799014401 is further down
               "9223372036854775807.000 G4ZLK(2)  A>B <UI>\n"},  // saturated
    {.name = "--time with the header on its own line and the raw report",
     .args = {"-c", "-l", "--time=date", "-H", "-j"},
     .input = timed("1799014400"),
     .output = "Including JSON data\n" + timed("1799014400").substr(1, timed("1799014400").size() - 3) +
               "\n2027-01-03 22:13:20 G4ZLK port 2:\n  A>B <UI>\n"},
    {.name = "-s leaves out a stamp of any form",
     .args = {"-c", "-l", "--time=iso", "-s"},
     .input = timed("1799014400"),
     .output = "Time stamp disabled\nG4ZLK(2)  A>B <UI>\n"},
    {.name = "an unknown --time form ends the run before anything is written",
     .args = {"--time=ISO"},
     .input = timed("1799014400"),
     .output = "",
     .status = 1,
     .wholeOutput = true,
     .errors = "zelktrace: invalid argument 'ISO' for '--time': hms, date, iso, epoch or delta; try 'zelktrace "
               "--help'\n"},
};
// The wrapped stamps can be checked by hand. For 99999999999, taking away 23 times 2^32 leaves
// 1215752191; that is 14071 whole days of 86400 seconds and 17791 seconds more, which is 04:56:31.
// Before the epoch the remainder is counted up from the start of the earlier day: -86401 is two
// days back plus 86399 seconds, so it shows 23:59:59, the same as -1.
ZELK_GOLDEN_SUITE(TimeStamps, timeStampCases);

// --local-time in central European time: UTC+1, and UTC+2 in summer, from
// 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of
// October (a POSIX zone, so that no zone files are needed). INP3 record
// times are in the zone of TZ with or without it.
const std::vector<std::string> Cet = {"TZ=CET-1CEST,M3.5.0,M10.5.0/3"};
const std::string Inp3At = R"({"@type":"L2Trace","reportFrom":"GB7WLN","port":"1","srce":"GB7CHT","dest":"GB7WLN",)"
                           R"("l2Type":"UI","ptcl":"NET/ROM","l3Type":"Routing info","type":"INP3","time":1799014400,)"
                           R"("nodes":[{"call":"G4KVM","timestamp":1814443200}]})";
const std::vector<GoldenCase> localTimeCases{
    {.name = "--local-time: the offset in winter and in summer, and across both changes",
     .args = {"-c", "-l", "--time=iso", "--local-time"},
     .input = timed("1799014400") + timed("1814443200") + timed("1806195599") + timed("1806195600") +
              timed("1824944399") + timed("1824944400") + timed("4102444800"),
     .output = "2027-01-03T23:13:20+01:00 G4ZLK(2)  A>B <UI>\n"
               "2027-07-01T14:00:00+02:00 G4ZLK(2)  A>B <UI>\n"
               "2027-03-28T01:59:59+01:00 G4ZLK(2)  A>B <UI>\n"  // the last second of winter time
               "2027-03-28T03:00:00+02:00 G4ZLK(2)  A>B <UI>\n"
               "2027-10-31T02:59:59+02:00 G4ZLK(2)  A>B <UI>\n"  // the hour from 02:00 comes twice
               "2027-10-31T02:00:00+01:00 G4ZLK(2)  A>B <UI>\n"
               "2100-01-01T01:00:00+01:00 G4ZLK(2)  A>B <UI>\n",
     .environment = Cet},
    {.name = "--local-time: the time of day, and INP3 times in the same zone",
     .args = {"-c", "-l", "--local-time"},
     .input = Inp3At + timed("1806195600") + timed("1806195600") + timed("1806195599"),
     .output = "23:13:20 GB7WLN(1)  GB7CHT>GB7WLN <UI> NET/ROM\n    INP3 Routing Unicast:\n"
               "    G4KVM     01/07 14:00\n"
               "03:00:00 G4ZLK(2)  A>B <UI>\n03:00:00 G4ZLK(2)  A>B <UI>\n01:59:59 G4ZLK(2)  A>B <UI>\n",
     .environment = Cet},
    {.name = "without --local-time trace stamps stay in UTC while INP3 times follow TZ",
     .args = {"-c", "-l", "--time=date"},
     .input = Inp3At,
     .output = "2027-01-03 22:13:20 GB7WLN(1)  GB7CHT>GB7WLN <UI> NET/ROM\n    INP3 Routing Unicast:\n"
               "    G4KVM     01/07 14:00\n",
     .environment = Cet},
    {.name = "--local-time: a zone half an hour off the hour, and a time no zone can place",
     .args = {"-c", "-l", "--time=iso", "--local-time"},
     .input = timed("1799014400") + timed("99999999999999999999"),
     .output = "2027-01-04T03:43:20+05:30 G4ZLK(2)  A>B <UI>\n"
               "292277026596-12-04T15:30:07Z G4ZLK(2)  A>B <UI>\n",  // shown in UTC, and says so
     .environment = {"TZ=IST-5:30"}},
};
ZELK_GOLDEN_SUITE(LocalTime, localTimeCases);

// The record type is checked before the mandatory fields. A report without "@type" is warned
// about, but one with another type is skipped without a word even under -W: "L2TRACE" differs in
// letter case only and also lacks fields, and still prints nothing. The fourth report has the
// right type and lacks just "l2Type", which is enough to drop the whole frame. Both cases end with
// a good report, to show that a rejected one does not disturb the next.
const std::vector<GoldenCase> warningCases{
    {.name = "record type and mandatory fields, with warnings",
     .args = {"-c", "-l", "-W"},
     .input = R"({"reportFrom":"G4ZLK"}{"@type":"L2TRACE","port":"1"}{"@type":"Other"})" +
              std::string(R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"A","dest":"B"})") + ui(),
     .output = "[missing '@type']\n[Mandatory field missing]\n01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"},
    {.name = "record type and mandatory fields, silent without warnings",
     .args = {"-c", "-l"},
     .input = R"({"reportFrom":"G4ZLK"}{"@type":"L2Trace","port":"1"})" + ui(),
     .output = "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"},
};
ZELK_GOLDEN_SUITE(Warnings, warningCases);

// Four frames shared by the filter cases, so a change here alters the expected output of nearly
// all of them. G4ZLK-1 is the source of the first and the destination of the second, which lets -a
// match at either end. G4KVM-2 is there to be refused when the filter is plain G4KVM. The last
// frame has its call and type in lower case to tell exact comparison from comparison that ignores
// case, and the first and third carry no protocol.
const std::string Calls = frame("G4ZLK-1", "GB7RDG", "UI") + frame("G4KVM", "G4ZLK-1", "I", R"("ptcl":"NET/ROM")") +
                          frame("G4KVM-2", "GB7RDG", "SABM") + frame("GB7RDG", "g4kvm", "ui", R"("ptcl":"IP")");

const std::vector<GoldenCase> selectionCases{
    {.name = "UI frames hidden, the type compared with case",
     .args = {"-c", "-l", "-u"},
     .input = Calls,
     .output = "Not showing UI frames\n"
               "01:02:03 G4ZLK(2)  G4KVM>G4ZLK-1 <I> NET/ROM\n"
               "01:02:03 G4ZLK(2)  G4KVM-2>GB7RDG <SABM>\n"
               "01:02:03 G4ZLK(2)  GB7RDG>g4kvm <ui> IP\n"},
    {.name = "frame type filter ignores case",
     .args = {"-c", "-l", "-T", "Ui"},
     .input = Calls,
     .output = "Showing 'Ui' frames only\n"
               "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"
               "01:02:03 G4ZLK(2)  GB7RDG>g4kvm <ui> IP\n"},
    {.name = "source filter: whole call with SSID",
     .args = {"-c", "-l", "-f", "g4kvm"},
     .input = Calls,
     .output = "Showing frames with L2 source call 'g4kvm' only\n"
               "01:02:03 G4ZLK(2)  G4KVM>G4ZLK-1 <I> NET/ROM\n"},
    {.name = "destination filter",
     .args = {"-c", "-l", "-t", "G4KVM"},
     .input = Calls,
     .output = "Showing frames with L2 destination call 'G4KVM' only\n"
               "01:02:03 G4ZLK(2)  GB7RDG>g4kvm <ui> IP\n"},
    {.name = "either-end filter",
     .args = {"-c", "-l", "-a", "G4ZLK-1"},
     .input = Calls,
     .output = "Showing frames to/from L2 call 'G4ZLK-1' only\n"
               "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"
               "01:02:03 G4ZLK(2)  G4KVM>G4ZLK-1 <I> NET/ROM\n"},
    {.name = "protocol filter drops frames without a protocol",
     .args = {"-c", "-l", "-P", "net/rom"},
     .input = Calls,
     .output = "Showing frames with L3 protocol 'net/rom' only\n"
               "01:02:03 G4ZLK(2)  G4KVM>G4ZLK-1 <I> NET/ROM\n"},
    {.name = "reporting node filter ignores case only",
     .args = {"-c", "-l", "-r", "g4zlk"},
     .input = Calls + R"({"@type":"L2Trace","reportFrom":"G4ZLK-1","port":"2","srce":"A","dest":"B","l2Type":"UI"})",
     .output = "Showing reports from node 'g4zlk' only\n"
               "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"
               "01:02:03 G4ZLK(2)  G4KVM>G4ZLK-1 <I> NET/ROM\n"
               "01:02:03 G4ZLK(2)  G4KVM-2>GB7RDG <SABM>\n"
               "01:02:03 G4ZLK(2)  GB7RDG>g4kvm <ui> IP\n"},
    {.name = "port filter reads the port as a number",
     .args = {"-c", "-l", "-p", "7"},
     .input = R"({"@type":"L2Trace","reportFrom":"N1","port":" 7a","srce":"A","dest":"B","l2Type":"UI","time":0})"
              R"({"@type":"L2Trace","reportFrom":"N2","port":"17","srce":"A","dest":"B","l2Type":"UI","time":0})"
              R"({"@type":"L2Trace","reportFrom":"N3","port":7,"srce":"A","dest":"B","l2Type":"UI","time":0})",
     .output = "Showing frames to/from port (7) only\n"
               "00:00:00 N1( 7a)  A>B <UI>\n"
               "00:00:00 N3(7)  A>B <UI>\n"},
    {.name = "a list, a call with any SSID and a repeated option add up; a call without SSID stays exact",
     .args = {"-c", "-l", "-f", "G4KVM-*", "--from=GB7RDG,,G4ZLK"},
     .input = Calls,
     .output = "Showing frames with L2 source call 'G4KVM-*,GB7RDG,G4ZLK' only\n"
               "01:02:03 G4ZLK(2)  G4KVM>G4ZLK-1 <I> NET/ROM\n"
               "01:02:03 G4ZLK(2)  G4KVM-2>GB7RDG <SABM>\n"
               "01:02:03 G4ZLK(2)  GB7RDG>g4kvm <ui> IP\n"},
    {.name = "a negated list hides what it names, at either end; a list beside it still selects",
     .args = {"-c", "-l", "-a", "!G4ZLK-*", "-a", "GB7RDG"},
     .input = Calls,
     .output = "Showing frames to/from L2 call 'GB7RDG' only\n"
               "Not showing frames to/from L2 call 'G4ZLK-*'\n"
               "01:02:03 G4ZLK(2)  G4KVM-2>GB7RDG <SABM>\n"
               "01:02:03 G4ZLK(2)  GB7RDG>g4kvm <ui> IP\n"},
    {.name = "frame type classes, and a negated type beside them; a type named like a class still matches",
     .args = {"-c", "-l", "-T", "S,I", "-T", "!RNR"},
     .input = Calls + frame("G4KVM", "GB7RDG", "RR") + frame("G4KVM", "GB7RDG", "RNR") + frame("G4KVM", "GB7RDG", "S"),
     .output = "Showing 'S,I' frames only\n"
               "Not showing 'RNR' frames\n"
               "01:02:03 G4ZLK(2)  G4KVM>G4ZLK-1 <I> NET/ROM\n"
               "01:02:03 G4ZLK(2)  G4KVM>GB7RDG <RR>\n"
               "01:02:03 G4ZLK(2)  G4KVM>GB7RDG <S>\n"},
    {.name = "all but the unnumbered frames",
     .args = {"-c", "-l", "-T", "!u"},
     .input = Calls + frame("G4KVM", "GB7RDG", "RR"),
     .output = "Not showing 'u' frames\n"
               "01:02:03 G4ZLK(2)  G4KVM>G4ZLK-1 <I> NET/ROM\n"
               "01:02:03 G4ZLK(2)  G4KVM>GB7RDG <RR>\n"},
    {.name = "protocols: a negated list keeps frames without one",
     .args = {"-c", "-l", "-P", "!net/rom,ARP"},
     .input = Calls,
     .output = "Not showing frames with L3 protocol 'net/rom,ARP'\n"
               "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"
               "01:02:03 G4ZLK(2)  G4KVM-2>GB7RDG <SABM>\n"
               "01:02:03 G4ZLK(2)  GB7RDG>g4kvm <ui> IP\n"},
    {.name = "port lists read each item as a number; a port 0 item is skipped",
     .args = {"-c", "-l", "-p", "01,0,3,17", "-p", "!17"},
     .input = onPort("1") + onPort("3") + onPort("17") + onPort("4"),
     .output = "Showing frames to/from port (1,3,17) only\n"
               "Not showing frames to/from port (17)\n"
               "00:00:00 N1(1)  A>B <I>\n"
               "00:00:00 N3(3)  A>B <I>\n"},
    {.name = "-p 0 turns a port list off",
     .args = {"-c", "-l", "-p", "1,3", "-p", "0"},
     .input = onPort("1") + onPort("4"),
     .output = "00:00:00 N1(1)  A>B <I>\n"
               "00:00:00 N4(4)  A>B <I>\n"},
    {.name = "each item is cut to 15 characters; a wildcard cut off is no wildcard",
     .args = {"-c", "-l", "-r", "G4ZLKXXXXXXXXXXXXXXX,ABCDEFGHIJKLMN-*,G4ZLK"},
     .input = Calls,
     .output = "Showing reports from node 'G4ZLKXXXXXXXXXX,ABCDEFGHIJKLMN-,G4ZLK' only\n"
               "01:02:03 G4ZLK(2)  G4ZLK-1>GB7RDG <UI>\n"
               "01:02:03 G4ZLK(2)  G4KVM>G4ZLK-1 <I> NET/ROM\n"
               "01:02:03 G4ZLK(2)  G4KVM-2>GB7RDG <SABM>\n"
               "01:02:03 G4ZLK(2)  GB7RDG>g4kvm <ui> IP\n"},
    {.name = "a node list drops other nodes before their fields are read, with and without warnings",
     .args = {"-c", "-l", "-r", "!G4ZLK", "-r", "N1-*"},
     .input = Calls + onPort("1") + onPort("4"),
     .output = "Showing reports from node 'N1-*' only\n"
               "Not showing reports from node 'G4ZLK'\n"
               "00:00:00 N1(1)  A>B <I>\n"},
    {.name = "only what was sent, or received",
     .args = {"-c", "-l", "--direction=sent"},
     .input = frame("A", "B", "I", R"("dirn":"sent")") + frame("C", "D", "I", R"("dirn":"rcvd")") +
              frame("E", "F", "I", R"("dirn":"Sent")") + frame("G", "H", "I"),
     .output = "Showing sent frames only\n"
               "01:02:03 G4ZLK(2)S A>B <I>\n"
               "01:02:03 G4ZLK(2)S E>F <I>\n"},
    {.name = "received frames only",
     .args = {"-c", "-l", "--direction", "rcvd"},
     .input = frame("A", "B", "I", R"("dirn":"sent")") + frame("C", "D", "I", R"("dirn":"rcvd")"),
     .output = "Showing received frames only\n"
               "01:02:03 G4ZLK(2)R C>D <I>\n"},
};
ZELK_GOLDEN_SUITE(Selection, selectionCases);

}  // namespace
