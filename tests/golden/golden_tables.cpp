// Golden cases for the tables of what is heard: --heard, --routes and
// --route-changes, on small streams whose tables are known by construction,
// and on streams that overfill them.
#include <time.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "support/golden.h"

namespace {

// 2027-01-15 08:00:00 UTC.
constexpr long T0 = 1800000000;

// Times go into the JSON as bare whole seconds since 1970, without quotes, unlike the port and the
// qualities.
std::string at(long time) { return std::to_string(time); }

// An L2 trace report; `ptcl` empty for none, `more` (with its comma) added.
std::string frame(const std::string &node, const std::string &port, const std::string &srce, const std::string &type,
                  const std::string &ptcl, long time, const std::string &more = "") {
  // Nothing is escaped, so no argument may hold a quote or a backslash. An empty ptcl leaves the
  // whole field out rather than writing an empty one. `more` lands right after the time, which is
  // why it has to bring its own comma.
  return R"({"@type":"L2Trace","reportFrom":")" + node + R"(","port":")" + port + R"(","srce":")" + srce +
         R"(","dest":"GB7XX","l2Type":")" + type + "\"" + (ptcl.empty() ? "" : R"(,"ptcl":")" + ptcl + "\"") +
         R"(,"time":)" + at(time) + more + "}\n";
}

// Every table to standard error, nothing on the screen.
const std::vector<std::string> Quiet{"-cq", "-o", "/dev/null"};
// All that standard output shows under Quiet: the traces go to /dev/null, and the status line of
// --heard or --routes does not appear, as it does in the cases run with -cl.
const std::string QuietOutput = "Capturing traces to file '/dev/null'\n";

// Works on a copy, so Quiet stays the same for the next case. With {"--heard"} the result is -cq,
// -o, /dev/null, --heard.
std::vector<std::string> quietWith(std::vector<std::string> more) {
  std::vector<std::string> args = Quiet;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The heard fixture: on GB7WLN port 1, G4KVM sends 3 I frames carrying
// NET/ROM, 2 RR, 1 SABM and 4 UI (with IP, ARP, nothing and NET/ROM), one
// every ten seconds from T0; g8pzt two UI frames, the later one first in
// the stream; on port 2 G4KVM a FRMR and a frame of a type nobody knows. On
// GB7RDG, M0ABC is heard on ports 9 and 10.
const std::string HeardStream = [] {
  std::string s;
  // `t` serves only G4KVM's ten frames on port 1, at T0 to T0 + 90, so that row ends at 08:01:30.
  // The frames after them give their own offsets from T0.
  long t = T0;
  for (int i = 0; i < 3; ++i, t += 10) s += frame("GB7WLN", "1", "G4KVM", "I", "NET/ROM", t);
  for (int i = 0; i < 2; ++i, t += 10) s += frame("GB7WLN", "1", "G4KVM", "RR", "", t);
  // A SABM is expected in the U column, and the step after it puts the first UI frame at T0 + 60.
  s += frame("GB7WLN", "1", "G4KVM", "SABM", "", t);
  t += 10;
  for (const char *ptcl : {"IP", "ARP", "", "NET/ROM"}) {
    s += frame("GB7WLN", "1", "G4KVM", "UI", ptcl, t);
    t += 10;
  }
  // Both spellings of the call must share one row, in capitals. First and last heard follow the
  // report times and not the order of arrival: T0 - 100 gives 07:58:20 as the first, T0 + 5 gives
  // 08:00:05 as the last. DATA does not show up under L3.
  s += frame("GB7WLN", "1", "g8pzt", "UI", "DATA", T0 + 5);
  s += frame("GB7WLN", "1", "G8PZT", "UI", "", T0 - 100);
  // FRMR counts under U, while the unknown type counts under FRAMES alone, so this row has 2
  // frames but only 1 in the columns by type.
  s += frame("GB7WLN", "2", "G4KVM", "FRMR", "", T0 + 100);
  s += frame("GB7WLN", "2", "G4KVM", "XYZ", "", T0 + 110);
  // Port 10 comes before port 9 in the stream and after it in the table, which shows that ports
  // are ordered as numbers; as text, 10 would come first. T0 + 200 is also the newest report of
  // the stream, 08:03:20.
  s += frame("GB7RDG", "10", "M0ABC", "I", "", T0 + 200);
  s += frame("GB7RDG", "9", "M0ABC", "UI", "", T0 + 150);
  return s;
}();

// Shared by each heard table below, so a changed width has to be carried into the rows written out
// by hand and into the row format in FullHeardTable.
const std::string HeardColumns =
    "NODE      PORT CALL       FRAMES      I      S      U     UI  FIRST HEARD          LAST HEARD           L3\n";

// A station is a call on one port of one node, so G4KVM has two rows. Rows go by node, then port,
// then the station heard last first, an order that FullHeardTable shows more plainly. UI frames
// are kept apart from U: 10 = 3 + 2 + 1 + 4.
const std::string HeardTable =
    "zelktrace: heard: 5 stations, 0 dropped to make room (room for 1024); newest report 2027-01-15 08:03:20 UTC\n" +
    HeardColumns +
    "GB7RDG    9    M0ABC           1      0      0      0      1  2027-01-15 08:02:30  2027-01-15 08:02:30  -\n"
    "GB7RDG    10   M0ABC           1      1      0      0      0  2027-01-15 08:03:20  2027-01-15 08:03:20  -\n"
    "GB7WLN    1    G4KVM          10      3      2      1      4  2027-01-15 08:00:00  2027-01-15 08:01:30  "
    "NET/ROM,IP,ARP\n"
    "GB7WLN    1    G8PZT           2      0      0      0      2  2027-01-15 07:58:20  2027-01-15 08:00:05  -\n"
    "GB7WLN    2    G4KVM           2      0      0      1      0  2027-01-15 08:01:40  2027-01-15 08:01:50  -\n";

// A NODES broadcast or an INP3 unicast heard by GB7WLN from `srce`.
std::string routing(const std::string &srce, long time, const std::string &type, const std::string &body) {
  // Both kinds of routing report are UI frames carrying NET/ROM, heard on port 1 of GB7WLN; only
  // the type and the body differ. The body must not start with a comma, since the one before it is
  // written here.
  return frame("GB7WLN", "1", srce, "UI", "NET/ROM", time,
               R"(,"l3Type":"Routing info","type":")" + type + "\"," + body);
}
std::string route(const std::string &call, const std::string &alias, const std::string &via, const std::string &qual) {
  return R"({"call":")" + call + R"(","alias":")" + alias + R"(","via":")" + via + R"(","qual":")" + qual + "\"}";
}
// The sender's alias is CHT whatever `srce` is, so it says nothing about who broadcast. An empty
// `routes` gives an empty list, which is still valid JSON.
std::string nodes(const std::string &srce, long time, const std::vector<std::string> &routes) {
  std::string list;
  // The comma goes before each route but the first. An empty `list` marks the first reliably
  // because route() never returns an empty string.
  for (const std::string &r : routes) list += (list.empty() ? "" : ",") + r;
  return routing(srce, time, "NODES", R"("fromAlias":"CHT","nodes":[)" + list + "]");
}
// Takes its records as ready JSON, separated by commas, because they differ in their fields:
// GB7ZZZ has neither alias nor hops, which the table has to show as dashes.
std::string inp3(const std::string &srce, long time, const std::string &records) {
  return routing(srce, time, "INP3", R"("nodes":[)" + records + "]");
}

// Each step changes the routes in one known way: a new neighbour, a
// quality that leaves its class and one that stays in it, a route lost
// and one heard again; INP3 trip times across their classes and to the
// horizon; a second broadcaster of the same destination.
const std::string RouteStream =
    nodes("GB7CHT", T0,
          {route("GB7RDG", "RDGNOD", "GB7CHT", "200"), route("G4KVM-2", "KVM", "G4ZLK", "150"),
           route("GB7OLD", "OLD", "GB7CHT", "0")}) +
    nodes("GB7CHT", T0 + 600,
          {route("GB7RDG", "RDGNOD", "GB7XXX", "200"), route("G4KVM-2", "KVM", "G4ZLK", "100"),
           route("GB7OLD", "OLD", "GB7CHT", "50"), route("GB7NEW", "NEW", "GB7CHT", "30")}) +
    nodes("GB7CHT", T0 + 900,
          {route("G4KVM-2", "KVM", "G4ZLK", "0"), route("GB7RDG", "RDGNOD", "GB7XXX", "190"),
           route("GB7NEW", "NEW", "GB7CHT", "40")}) +
    inp3("GB7CHT", T0 + 1000,
         R"({"call":"GB7RDG","alias":"RDGNOD","hops":"2","tt":"150"},{"call":"G4KVM-2","hops":"3","tt":"60000"},)"
         R"({"call":"GB7ZZZ","tt":"50"})") +
    inp3("GB7CHT", T0 + 1100, R"({"call":"GB7RDG","hops":"2","tt":"7000"},{"call":"GB7ZZZ","tt":"60000"})") +
    nodes("M0XYZ", T0 + 1200, {route("GB7RDG", "RDGNOD", "M0XYZ", "180")});

// The thirteen lines leave out three steps on purpose. GB7OLD first arrives with quality 0 and
// G4KVM-2 by INP3 with tt 60000: a route that is lost when first heard is not announced. GB7NEW
// going from 30 to 40 stays poor. A new neighbour is told even at the same quality, as for GB7RDG
// at 200.
const std::string RouteChanges =
    "Route at GB7WLN: GB7RDG:RDGNOD from GB7CHT appeared: via GB7CHT qlty=200 (best)\n"
    "Route at GB7WLN: G4KVM-2:KVM from GB7CHT appeared: via G4ZLK qlty=150 (good)\n"
    "Route at GB7WLN: GB7RDG:RDGNOD from GB7CHT changed neighbour: via GB7XXX qlty=200 (best), "
    "was via GB7CHT qlty=200 (best)\n"
    "Route at GB7WLN: G4KVM-2:KVM from GB7CHT changed quality: via G4ZLK qlty=100 (fair), "
    "was via G4ZLK qlty=150 (good)\n"
    "Route at GB7WLN: GB7OLD:OLD from GB7CHT appeared: via GB7CHT qlty=50 (poor)\n"
    "Route at GB7WLN: GB7NEW:NEW from GB7CHT appeared: via GB7CHT qlty=30 (poor)\n"
    "Route at GB7WLN: G4KVM-2:KVM from GB7CHT lost: via G4ZLK qlty=0 (lost)\n"
    "Route at GB7WLN: GB7RDG:RDGNOD from GB7CHT changed quality: via GB7XXX qlty=190 (good), "
    "was via GB7XXX qlty=200 (best)\n"
    "Route at GB7WLN: GB7RDG:RDGNOD from GB7CHT appeared: tt=150 hops=2 (1-10s)\n"
    "Route at GB7WLN: GB7ZZZ from GB7CHT appeared: tt=50 (<1s)\n"
    "Route at GB7WLN: GB7RDG:RDGNOD from GB7CHT changed quality: tt=7000 hops=2 (>60s), was tt=150 hops=2 (1-10s)\n"
    "Route at GB7WLN: GB7ZZZ from GB7CHT lost: tt=60000 (lost)\n"
    "Route at GB7WLN: GB7RDG:RDGNOD from M0XYZ appeared: via M0XYZ qlty=180 (good)\n";

// VIA and QLTY are filled for NODES routes, TT and HOPS for INP3 ones; the other pair holds
// dashes.
const std::string RouteColumns =
    "NODE      DEST      ALIAS  BY    FROM      VIA       QLTY    TT HOPS  CLASS    FIRST HEARD          AGE\n";

// Node, destination, kind of report and sender together make a route, so GB7RDG has three rows.
// AGE runs from the last time a route was heard to the newest report, not to the clock of the
// machine: heard at 08:15:00 with the newest at 08:20:00 gives 5m00s. Lost routes keep their rows,
// and GB7OLD counts as first heard at 08:00:00, when its quality was still 0.
const std::string RouteTable =
    "zelktrace: routes: 8 routes, 0 dropped to make room (room for 4096); newest report 2027-01-15 08:20:00 UTC\n" +
    RouteColumns +
    "GB7WLN    G4KVM-2   -      INP3  GB7CHT    -            - 60000    3  lost     2027-01-15 08:16:40  3m20s\n"
    "GB7WLN    G4KVM-2   KVM    NODES GB7CHT    G4ZLK        0     -    -  lost     2027-01-15 08:00:00  5m00s\n"
    "GB7WLN    GB7NEW    NEW    NODES GB7CHT    GB7CHT      40     -    -  poor     2027-01-15 08:10:00  5m00s\n"
    "GB7WLN    GB7OLD    OLD    NODES GB7CHT    GB7CHT      50     -    -  poor     2027-01-15 08:00:00  10m00s\n"
    "GB7WLN    GB7RDG    RDGNOD INP3  GB7CHT    -            -  7000    2  >60s     2027-01-15 08:16:40  1m40s\n"
    "GB7WLN    GB7RDG    RDGNOD NODES GB7CHT    GB7XXX     190     -    -  good     2027-01-15 08:00:00  5m00s\n"
    "GB7WLN    GB7RDG    RDGNOD NODES M0XYZ     M0XYZ      180     -    -  good     2027-01-15 08:20:00  0s\n"
    "GB7WLN    GB7ZZZ    -      INP3  GB7CHT    -            - 60000    -  lost     2027-01-15 08:16:40  1m40s\n";

// "YYYY-MM-DD hh:mm:ss" in UTC, as the tables write times.
std::string utc(long seconds) {
  const time_t when = seconds;
  tm t{};
  // gmtime_r gives UTC whatever time zone the machine is set to, so the expected times are the
  // same everywhere.
  gmtime_r(&when, &t);
  std::array<char, 64> text{};
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. T0 comes out as 2027-01-15
  // 08:00:00.
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text.data();
}

// Padding to four digits keeps each call five characters wide, as the expected rows need: 7
// becomes S0007. The largest numbers used, 1029 and 4099, still fit.
std::string numbered(const char *stem, int n) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%s%04d", stem, n);
  return text.data();
}

// One more station than the list holds, and then five: S0000 to S1029, one
// UI frame each, a second apart; S0000 is heard again just before the list
// fills, so the six heard least recently, S0001 to S0006, make way.
constexpr int HeardRoom = 1024;
// The expected texts spell out 1024 and the 6 dropped, so they have to be changed together with
// these constants.
constexpr int Stations = HeardRoom + 6;
const std::string FullHeardStream = [] {
  std::string s;
  for (int i = 0; i < Stations; ++i) {
    // At this point S0000 to S1023 fill the list exactly. Hearing S0000 again before S1024 arrives
    // makes it the most recent; without this frame S0000 to S0005 would be dropped instead, and
    // S0006 would stay.
    if (i == HeardRoom) s += frame("N", "1", "S0000", "UI", "", T0 + 5000);
    s += frame("N", "1", numbered("S", i), "UI", "", T0 + i);
  }
  return s;
}();
// Built by the same rules as the list, since 1024 rows are too many to write out. The newest
// report is the repeated S0000 at T0 + 5000, later than the last new station at T0 + 1029.
const std::string FullHeardTable = [] {
  std::string s = "zelktrace: heard: 1024 stations, 6 dropped to make room (room for 1024); newest report " +
                  utc(T0 + 5000) + " UTC\n" + HeardColumns;
  // `frames` is printed twice, under FRAMES and under UI, because this stream holds nothing but UI
  // frames.
  const auto row = [&](int n, long first, long last, int frames) {
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), "N         1    %-9s %7d      0      0      0 %6d  %s  %s  -\n",
                  numbered("S", n).c_str(), frames, frames, utc(first).c_str(), utc(last).c_str());
    s += text.data();
  };
  // S0000 leads because it was heard last; its two frames keep T0 as the time first heard.
  row(0, T0, T0 + 5000, 2);
  // Counts down, as the most recently heard come first on the same node and port. S1029 down to
  // S0007 makes 1023 rows, and S0000 brings them to 1024.
  for (int i = Stations - 1; i > 6; --i) row(i, T0 + i, T0 + i, 1);
  return s;
}();

// Four more destinations than the table holds, sixty to a broadcast, all
// heard at T0: D0000 to D0003, heard first, make way.
constexpr int RouteRoom = 4096;
constexpr int Destinations = RouteRoom + 4;
constexpr int RoutesPerBroadcast = 60;
const std::string FullRouteStream = [] {
  std::string s;
  // 4100 destinations at 60 each make 69 broadcasts. The last starts at 4080 and has room for 60,
  // so the second condition of the inner loop cuts it to the 20 that are left.
  for (int first = 0; first < Destinations; first += RoutesPerBroadcast) {
    std::vector<std::string> routes;
    for (int i = first; i < first + RoutesPerBroadcast && i < Destinations; ++i)
      routes.push_back(route(numbered("D", i), "A", "V", "100"));
    s += nodes("B", T0, routes);
  }
  return s;
}();
// D0004 to D4099 are the 4096 routes left, here in rising order of destination. Everything was
// heard at T0, so each age is 0s, and quality 100 is in the class fair.
const std::string FullRouteTable = [] {
  std::string s = "zelktrace: routes: 4096 routes, 4 dropped to make room (room for 4096); newest report " + utc(T0) +
                  " UTC\n" + RouteColumns;
  for (int i = 4; i < Destinations; ++i)
    s += "GB7WLN    " + numbered("D", i) + "     A      NODES B         V          100     -    -  fair     " +
         utc(T0) + "  0s\n";
  return s;
}();

// Printed on standard output before any trace, when the run is not quiet.
const std::string HeardStatus = "Writing the stations heard on standard error at the end, on SIGUSR1\n";
const std::string TryHelp = "; try 'zelktrace --help'\n";

// A table on standard error begins with the program's name, and the same table in a file does not.
// --heard-every alone is enough to get the heard list, and -n hides the decoded routes but does
// not keep them out of the table. When both tables share a file, the heard list comes first. A
// table file that cannot be written ends the run with status 1 and no traces.
const std::vector<GoldenCase> tableCases{
    {.name = "heard list at the end, counts and times as constructed",
     .args = quietWith({"--heard"}),
     .input = HeardStream,
     .output = QuietOutput,
     .errors = HeardTable},
    {.name = "the heard list counts what the filters let through",
     .args = quietWith({"--heard", "-p", "2"}),
     .input = HeardStream,
     .output = QuietOutput,
     .errors =
         "zelktrace: heard: 1 stations, 0 dropped to make room (room for 1024); newest report "
         "2027-01-15 08:01:50 UTC\n" +
         HeardColumns +
         "GB7WLN    2    G4KVM           2      0      0      1      0  2027-01-15 08:01:40  2027-01-15 08:01:50  "
         "-\n"},
    {.name = "an empty heard list, and its status line",
     .args = {"-cl", "--heard"},
     .input = "",
     .output = HeardStatus,
     .errors =
         "zelktrace: heard: 0 stations, 0 dropped to make room (room for 1024); newest report none\n" + HeardColumns},
    {.name = "a full heard list drops the stations heard least recently",
     .args = quietWith({"--heard"}),
     .input = FullHeardStream,
     .output = QuietOutput,
     .errors = FullHeardTable},
    {.name = "the heard list into a file, whole, and nothing on standard error",
     .args = {"-cl", "--heard-file=@CAPTURE"},
     .input = frame("GB7WLN", "1", "G4KVM", "UI", "IP", T0),
     .output = "Writing the stations heard into '@CAPTURE' at the end, on SIGUSR1\n"
               "08:00:00 GB7WLN(1)  G4KVM>GB7XX <UI> IP\n",
     .capture = "heard: 1 stations, 0 dropped to make room (room for 1024); newest report 2027-01-15 08:00:00 UTC\n" +
                HeardColumns +
                "GB7WLN    1    G4KVM           1      0      0      0      1  2027-01-15 08:00:00  "
                "2027-01-15 08:00:00  IP\n",
     .errors = ""},
    {.name = "routes folded from NODES and INP3, with their classes and ages",
     .args = quietWith({"--routes"}),
     .input = RouteStream,
     .output = QuietOutput,
     .errors = RouteTable},
    {.name = "route changes in the trace, also without the routes decoded",
     .args = {"-c", "-l", "-n", "-i", "--route-changes"},
     .input = RouteStream,
     .output = "Not decoding NODES broadcasts\nNot decoding INP3 unicasts\nTracing the changes of the routes heard\n" +
               [] {
                 // Each change line follows the trace of its report.
                 const std::vector<std::pair<std::string, int>> traces{
                     {"08:00:00 GB7WLN(1)  GB7CHT>GB7XX <UI> NET/ROM NODES Broadcast\n", 2},
                     {"08:10:00 GB7WLN(1)  GB7CHT>GB7XX <UI> NET/ROM NODES Broadcast\n", 4},
                     {"08:15:00 GB7WLN(1)  GB7CHT>GB7XX <UI> NET/ROM NODES Broadcast\n", 2},
                     {"08:16:40 GB7WLN(1)  GB7CHT>GB7XX <UI> NET/ROM INP3\n", 2},
                     {"08:18:20 GB7WLN(1)  GB7CHT>GB7XX <UI> NET/ROM INP3\n", 2},
                     {"08:20:00 GB7WLN(1)  M0XYZ>GB7XX <UI> NET/ROM NODES Broadcast\n", 1}};
                 std::string out;
                 // Marks how far RouteChanges has been used up; it carries over from one trace to
                 // the next, so each line is taken once and in order.
                 std::size_t from = 0;
                 // `lines` is the number of changes its report causes. The six numbers must add up
                 // to the thirteen lines of RouteChanges, 2 + 4 + 2 + 2 + 2 + 1, so a change to
                 // RouteStream has to be made in all three places.
                 for (const auto &[trace, lines] : traces) {
                   out += trace;
                   for (int i = 0; i < lines; ++i) {
                     // One past the line break, so that the break is copied with its line and the
                     // next search starts on a fresh one. A line must still be left here: with
                     // none, find returns npos, and adding 1 to that gives 0.
                     const std::size_t end = RouteChanges.find('\n', from) + 1;
                     out += RouteChanges.substr(from, end - from);
                     from = end;
                   }
                 }
                 return out;
               }(),
     .errors = ""},
    {.name = "a full routing table drops the routes heard least recently",
     .args = quietWith({"--routes"}),
     .input = FullRouteStream,
     .output = QuietOutput,
     .errors = FullRouteTable},
    {.name = "both tables into files, and the interval in the status lines",
     .args = {"-cl", "--heard-every=600", "--routes-file=@CAPTURE", "-n"},
     .input = nodes("GB7CHT", T0, {route("GB7RDG", "RDGNOD", "GB7CHT", "200")}),
     .output = "Not decoding NODES broadcasts\n"
               "Writing the stations heard on standard error at the end, on SIGUSR1 and every 600 seconds\n"
               "Writing the routes heard into '@CAPTURE' at the end, on SIGUSR1 and every 600 seconds\n"
               "08:00:00 GB7WLN(1)  GB7CHT>GB7XX <UI> NET/ROM NODES Broadcast\n",
     .capture = "routes: 1 routes, 0 dropped to make room (room for 4096); newest report 2027-01-15 08:00:00 UTC\n" +
                RouteColumns +
                "GB7WLN    GB7RDG    RDGNOD NODES GB7CHT    GB7CHT     200     -    -  best     2027-01-15 08:00:00  "
                "0s\n",
     .errors =
         "zelktrace: heard: 1 stations, 0 dropped to make room (room for 1024); newest report "
         "2027-01-15 08:00:00 UTC\n" +
         HeardColumns +
         "GB7WLN    1    GB7CHT          1      0      0      0      1  2027-01-15 08:00:00  2027-01-15 08:00:00  "
         "NET/ROM\n"},
    {.name = "both tables named into one file go into it together",
     .args = {"-cl", "--heard-file=@CAPTURE", "--routes-file=@CAPTURE"},
     .input = nodes("GB7CHT", T0, {route("GB7RDG", "RDGNOD", "GB7CHT", "200")}),
     .output = "Writing the stations heard into '@CAPTURE' at the end, on SIGUSR1\n"
               "Writing the routes heard into '@CAPTURE' at the end, on SIGUSR1\n"
               "08:00:00 GB7WLN(1)  GB7CHT>GB7XX <UI> NET/ROM\n"
               "    NODES Broadcast from CHT:\n"
               "    GB7RDG:RDGNOD via GB7CHT qlty=200\n",
     .capture = "heard: 1 stations, 0 dropped to make room (room for 1024); newest report 2027-01-15 08:00:00 UTC\n" +
                HeardColumns +
                "GB7WLN    1    GB7CHT          1      0      0      0      1  2027-01-15 08:00:00  "
                "2027-01-15 08:00:00  NET/ROM\n"
                "routes: 1 routes, 0 dropped to make room (room for 4096); newest report 2027-01-15 08:00:00 UTC\n" +
                RouteColumns +
                "GB7WLN    GB7RDG    RDGNOD NODES GB7CHT    GB7CHT     200     -    -  best     2027-01-15 08:00:00  "
                "0s\n",
     .errors = ""},
    {.name = "a table file that cannot be made ends the run before input",
     .args = {"-cl", "--heard-file=/nonexistent/zelktrace/heard.txt"},
     .input = HeardStream,
     .output = "",
     .status = 1,
     .errors = "zelktrace: can't write the heard list '/nonexistent/zelktrace/heard.txt': No such file or directory\n"},
    {.name = "a table file that is a named pipe is not replaced",
     .args = {"-cl", "--routes-file=@FIFO"},
     .input = HeardStream,
     .output = "",
     .status = 1,
     .errors = "zelktrace: can't write the routes '@FIFO': not a regular file (the table replaces the file "
               "whole)\n"},
    {.name = "an empty table file name ends the run at once",
     .args = {"-cl", "--routes-file="},
     .input = HeardStream,
     .output = "",
     .status = 1,
     .wholeOutput = true,
     .errors = "zelktrace: invalid file name '' for '--routes-file'" + TryHelp},
};
ZELK_GOLDEN_SUITE(Tables, tableCases);

const std::vector<GoldenCase> intervalCases = [] {
  std::vector<GoldenCase> cases;
  // 2147483648 is one more than a signed 32-bit integer can hold, so it must be refused rather
  // than wrap to a negative interval. The empty text stands for --heard-every= with nothing after
  // the sign. HeardStream is given as input, yet no table may appear, as the run ends at the
  // option.
  for (const std::string bad : {"0", "-5", "x", "", "2147483648"})
    cases.push_back({.name = "invalid interval '" + bad + "'",
                     .args = {"-cl", "--heard-every=" + bad},
                     .input = HeardStream,
                     .output = "",
                     .status = 1,
                     .wholeOutput = true,
                     .errors = "zelktrace: invalid interval '" + bad +
                               "' for '--heard-every': a whole number of seconds from 1 up" + TryHelp});
  return cases;
}();
ZELK_GOLDEN_SUITE(TableIntervals, intervalCases);

}  // namespace
