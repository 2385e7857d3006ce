// zelkgen: writes a seeded stream of realistic L2 trace reports, one per line,
// as the nodes of a busy packet-radio network would send them: NET/ROM
// circuits carrying text, their acknowledgements, connects and disconnects,
// L3RTT probes, NODES broadcasts and INP3 unicasts, IP and ARP, plain data
// and beacons, and the AX.25 supervisory frames around them. It can also
// write hostile reports of one shape, to measure what they cost.
//
//   zelkgen [-b bytes] [-n reports] [-s seed] [-r] [--mix NAME] [--hostile SHAPE]
//
// Reports are written until at least `bytes` bytes (default 100000000) or
// `reports` reports have been written, whichever limit is given (the last
// report completes the stream, so it may run a little over). The same seed
// always gives the same stream. -r prints the call of the rare reporting node
// (about 1% of the reports) and exits: a node filter on it drops about 99%.
//
// --mix chooses the traffic (default `today`):
//   today      the stream of the first benchmark, byte for byte
//   routing    a busy network's: NODES 15% of the reports with 10-40 routes,
//              INP3 10% with 5-30 records, NET/ROM information 45% with text
//              up to 200 characters, the rest IP, ARP, data and supervisory
//   nodes, inp3, netrom-info, netrom-other, ip, arp, data, supervisory (or
//   l2): one kind of report only, shaped as in the routing mix
// --list-mixes and --list-hostile print the names, one a line.
//
// --hostile SHAPE writes reports of one hostile shape instead (see `shapes`
// below); every report but the fragments stays within the 4095 characters a
// report may hold.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------
// Random numbers: splitmix64, small, fast and the same everywhere.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, n).
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32); }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  template <typename T, std::size_t N>
  const T &pick(const std::array<T, N> &items) {
    return items[below(N)];
  }
};

// ---------------------------------------------------------------------------
// Output: reports are appended to a block that goes out in one write.
constexpr std::size_t BlockSize = 1 << 20;
constexpr std::size_t ReportRoom = 8192;  // more than the longest report

struct Output {
  std::array<char, BlockSize + ReportRoom> block;
  std::size_t length = 0;
  std::uint64_t written = 0;

  void text(std::string_view s) {
    std::memcpy(block.data() + length, s.data(), s.size());
    length += s.size();
  }
  void number(std::uint64_t n) {
    std::array<char, 20> digits;
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0) block[length++] = digits[--count];
  }
  // "key":"value"
  void string(std::string_view key, std::string_view value) {
    text(",\"");
    text(key);
    text("\":\"");
    text(value);
    text("\"");
  }
  // "key":number
  void integer(std::string_view key, std::uint64_t value) {
    text(",\"");
    text(key);
    text("\":");
    number(value);
  }
  // "key":"number"
  void quotedNumber(std::string_view key, std::uint64_t value) {
    text(",\"");
    text(key);
    text("\":\"");
    number(value);
    text("\"");
  }
  void boolean(std::string_view key, bool value) {
    text(",\"");
    text(key);
    text(value ? "\":true" : "\":false");
  }
  void flush() {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = write(STDOUT_FILENO, block.data() + done, length - done);
      if (n <= 0) std::exit(1);
      done += static_cast<std::size_t>(n);
    }
    written += length;
    length = 0;
  }
};

// ---------------------------------------------------------------------------
// The network: nodes that report, their neighbours, users and services.

struct Node {
  std::string_view call;  // node call with SSID as it appears on the air
  std::string_view alias;
};
constexpr std::array nodes{
    Node{"GB7WLN", "WLNNOD"}, Node{"GB7CHT", "CHTNOD"},  Node{"GB7BPQ", "BPQNOD"},   Node{"GB7RDG", "RDGNOD"},
    Node{"GB7MNK-5", "MNK"},  Node{"PI1LAP", "LAPNOD"},  Node{"ON0BEL-7", "BELNOD"}, Node{"DB0FHN", "FHNNOD"},
    Node{"OK0NHD", "NHD"},    Node{"VK2RAE-2", "RAE"},   Node{"KA9FOX-9", "FOXNET"}, Node{"N9PMO", "PMONOD"},
    Node{"SV1CMG-1", "CMG"},  Node{"F6KPW-3", "KPWNOD"}, Node{"EI7DXN", "DXNNOD"},   Node{"LA1TPR-4", "TPR"},
};
// The node whose reports a node filter keeps: about 1 report in 100.
constexpr Node RareNode{"GB7QRP", "QRPNOD"};
constexpr std::uint32_t RarePercentTimes10 = 10;  // 1.0%

constexpr auto users = std::to_array<std::string_view>({
    "G4KVM",  "M0XPK-7",  "2E0FMB-3", "G4ZLK-1",  "PE1RRR", "DL3NEY-2", "ON4AVJ", "W1AW-5",   "VK3ZYX-1", "EA5HJ-9",
    "IK2OLJ", "G0HWC-15", "M7TIM",    "OH2BNS-4", "KB2ICI", "F4GOH-11", "SM5EUF", "HB9DRV-2", "G3ZCZ",    "N1URO-14",
});

constexpr auto softwares = std::to_array<std::string_view>({"ZkPi", "BPQ32", "JNOS", "TheNet", "FBB", "Xrouter"});
constexpr auto versions = std::to_array<std::string_view>({"6.0.1", "504c", "2.0m", "1.1", "7.10b", "505i"});
constexpr auto latitudes =
    std::to_array<std::string_view>({"5126.12N", "5030.40N", "5212.88N", "4851.34N", "3352.11S"});
constexpr auto longitudes =
    std::to_array<std::string_view>({"00059.44W", "00412.09E", "00113.70W", "00221.05E", "15112.75E"});

// Words for the text of connected-mode sessions: BBS prompts, chat, listings.
constexpr auto words = std::to_array<std::string_view>({
    "de",
    "G4KVM",
    "BBS",
    "msg",
    "list",
    "read",
    "the",
    "node",
    "is",
    "up",
    "on",
    "144.950",
    "MHz",
    "1200",
    "baud",
    "73",
    "QSL",
    "thanks",
    "for",
    "connect",
    "Welcome",
    "to",
    "Westfield",
    "packet",
    "network",
    "Type",
    "H",
    "help",
    "ENTER",
    "COMMAND:",
    "B,C,D,J,L,N,R,S",
    "Users",
    "Nodes",
    "Routes",
    "Ports",
    "Links",
    "mail",
    "for",
    "you",
    "bulletin",
    "ALL@WW",
    "weather",
    "today",
    "fine",
    "and",
    "dry",
    "wind",
    "NW",
    "10kt",
    "digi",
    "via",
    "link",
    "down",
    "restored",
    "after",
    "storm",
    "antenna",
    "repaired",
    "please",
    "check",
    "your",
    "settings",
    "KISS",
    "TNC",
    "firmware",
    "update",
    "Good",
    "evening",
    "all",
    "net",
    "tonight",
    "at",
    "20:00",
    "QTH",
    "locator",
    "IO91",
    "JO32",
    "73's",
    "Bob",
    "Anne",
    "sysop",
    "forward",
    "hub",
});

constexpr auto beacons = std::to_array<std::string_view>({
    "Westfield node, 144.950MHz 1200 baud, BBS and chat",
    "Network node (CHTNOD)",
    "APRS digi and node, 9600 baud user port",
    "Mailbox open, 3 new bulletins, type BBS",
    "Keep the frequency clear for the net at 20:00",
    "RMS gateway 144.925MHz",
    "BPQ32 node, convers on CONV",
});

// ---------------------------------------------------------------------------
// Mixes: which kinds of report a stream holds, in what shares, and how big
// the variable parts are.

enum class ReportKind {
  NetromInfo,
  NetromInfoAck,
  NetromConnect,
  NetromDisconnect,
  L3rtt,
  Nodes,
  Inp3,
  Ip,
  Arp,
  Data,
  Beacon,
  Supervisory,
};

struct Share {
  ReportKind kind;
  std::uint32_t weight;  // out of the sum of the mix's weights
};

// A count drawn as least + below(spread).
struct Range {
  std::uint32_t least;
  std::uint32_t spread;
};

constexpr std::size_t MaxShares = 12;
struct Mix {
  std::string_view name;
  std::array<Share, MaxShares> shares;  // unused entries have weight 0
  Range routes;                         // routes in a NODES broadcast
  Range records;                        // records in an INP3 unicast
  Range text;                           // characters of text in a NET/ROM information frame
};

// The first benchmark's shapes, and a busy network's with more routing.
constexpr Range TodayRoutes{5, 16}, TodayRecords{1, 10}, TodayText{8, 200};
constexpr Range BusyRoutes{10, 31}, BusyRecords{5, 26}, BusyText{8, 193};

// The shares of today's mix are drawn from below(100) in this order, so the
// stream stays byte for byte the one the first benchmark measured.
constexpr std::array mixes{
    Mix{"today",
        {{{ReportKind::NetromInfo, 30},
          {ReportKind::NetromInfoAck, 14},
          {ReportKind::NetromConnect, 3},
          {ReportKind::NetromDisconnect, 2},
          {ReportKind::L3rtt, 4},
          {ReportKind::Nodes, 3},
          {ReportKind::Inp3, 3},
          {ReportKind::Ip, 5},
          {ReportKind::Arp, 2},
          {ReportKind::Data, 8},
          {ReportKind::Beacon, 4},
          {ReportKind::Supervisory, 22}}},
        TodayRoutes,
        TodayRecords,
        TodayText},
    Mix{"routing",
        {{{ReportKind::NetromInfo, 45},
          {ReportKind::Nodes, 15},
          {ReportKind::Inp3, 10},
          {ReportKind::Ip, 6},
          {ReportKind::Arp, 3},
          {ReportKind::Data, 9},
          {ReportKind::Supervisory, 12}}},
        BusyRoutes,
        BusyRecords,
        BusyText},
    // One kind at a time, shaped as in the routing mix.
    Mix{"nodes", {{{ReportKind::Nodes, 1}}}, BusyRoutes, BusyRecords, BusyText},
    Mix{"inp3", {{{ReportKind::Inp3, 1}}}, BusyRoutes, BusyRecords, BusyText},
    Mix{"netrom-info", {{{ReportKind::NetromInfo, 1}}}, BusyRoutes, BusyRecords, BusyText},
    Mix{"netrom-other",
        {{{ReportKind::NetromInfoAck, 14},
          {ReportKind::NetromConnect, 3},
          {ReportKind::NetromDisconnect, 2},
          {ReportKind::L3rtt, 4}}},
        BusyRoutes,
        BusyRecords,
        BusyText},
    Mix{"ip", {{{ReportKind::Ip, 1}}}, BusyRoutes, BusyRecords, BusyText},
    Mix{"arp", {{{ReportKind::Arp, 1}}}, BusyRoutes, BusyRecords, BusyText},
    Mix{"data", {{{ReportKind::Data, 2}, {ReportKind::Beacon, 1}}}, BusyRoutes, BusyRecords, BusyText},
    Mix{"supervisory", {{{ReportKind::Supervisory, 1}}}, BusyRoutes, BusyRecords, BusyText},
};
// Another name for a mix.
struct Alias {
  std::string_view alias;
  std::string_view name;
};
constexpr std::array mixAliases{Alias{"l2", "supervisory"}};

// Hostile shapes: reports a node we do not run may send, each built to make
// one part of the decoder work hard.
enum class Shape {
  NodesNul,        // NODES, ~1,300 strings "}" and a NUL before the closing brace
  NodesBraces,     // the same without the NUL
  Lookalike,       // hundreds of keys of a real key's length and first letter
  BracesQuotes,    // strings made of braces and escaped quotes
  Deep,            // nesting up to the report's length limit
  Inp3Tiny,        // thousands of tiny records in an INP3 array
  FragmentFlood,   // {"{} over and over: no report ever completes
  FragmentBefore,  // a {" fragment before every good report
};
struct ShapeName {
  std::string_view name;
  Shape shape;
};
constexpr std::array shapes{
    ShapeName{"nodes-nul", Shape::NodesNul},
    ShapeName{"nodes-braces", Shape::NodesBraces},
    ShapeName{"lookalike", Shape::Lookalike},
    ShapeName{"braces-quotes", Shape::BracesQuotes},
    ShapeName{"deep", Shape::Deep},
    ShapeName{"inp3-tiny", Shape::Inp3Tiny},
    ShapeName{"fragment-flood", Shape::FragmentFlood},
    ShapeName{"fragment-before", Shape::FragmentBefore},
};

// The longest report text the reader holds, without the outer braces.
constexpr std::size_t ReportTextLimit = 4095;
// What a generated report may take, braces included, with a margin.
constexpr std::size_t ReportCap = 4000;
// More than the longest INP3 record zelkgen writes.
constexpr std::size_t LongestRecord = 320;
// Bytes of a hostile NODES report, braces included: the size that showed
// how much such a report costs.
constexpr std::size_t HostileNodesSize = 4093;
// The top-level keys the decoders read, for look-alikes of them.
constexpr auto topLevelKeys = std::to_array<std::string_view>(
    {"@type", "serial", "time", "reportFrom", "port",   "dirn", "isRF",      "srce",  "dest", "l2Type",
     "cr",    "ilen",   "pid",  "ptcl",       "l3Type", "type", "fromAlias", "nodes", "rseq", "tseq"});

// ---------------------------------------------------------------------------
// One report.

struct Generator {
  Random random;
  Output &out;
  const Mix &mix;
  std::uint64_t serial = 0;
  std::uint64_t time = 1765800000;  // the start of the capture
  std::size_t reportStart = 0;      // where the report being written began
  std::uint64_t hostileCount = 0;   // hostile reports written so far
  bool lookalikeHeader = false;     // header() starts with look-alike keys

  std::uint32_t draw(Range range) { return range.least + random.below(range.spread); }
  // Bytes of the report being written so far.
  std::size_t used() const { return out.length - reportStart; }

  std::string_view anyNode() { return random.pick(nodes).call; }
  std::string_view anyUser() { return random.pick(users); }

  // Payload text: a few words, sometimes with the line ends a terminal
  // sends, and now and then a quoted word.
  void payload(std::size_t targetLength) {
    std::size_t made = 0;
    while (made < targetLength) {
      const std::string_view word = random.pick(words);
      if (made != 0) {
        if (random.chance(6)) {
          out.text("\\r");
          made += 1;
        } else {
          out.text(" ");
          made += 1;
        }
      }
      if (random.chance(2)) {
        out.text("\\\"");
        out.text(word);
        out.text("\\\"");
        made += word.size() + 2;
      } else {
        out.text(word);
        made += word.size();
      }
    }
  }

  // Another node than `except`, for the far end of a link or a circuit.
  std::string_view otherNode(std::string_view except) {
    for (;;) {
      const std::string_view call = anyNode();
      if (call != except) return call;
    }
  }

  // The top-level fields every report has, up to the frame type.
  void header(std::string_view reportFrom, bool sent, std::string_view srce, std::string_view dest,
              std::string_view l2Type) {
    time += random.below(3);
    reportStart = out.length;
    out.text("{");
    if (lookalikeHeader) {
      // Hostile: look-alikes of every top-level key before the real ones.
      constexpr std::uint32_t TopVariants = 5;
      bool first = true;
      for (const std::string_view key : topLevelKeys) {
        lookalikes(key, TopVariants, first);
        first = false;
      }
      out.text(",");
    }
    out.text("\"@type\":\"L2Trace\"");
    out.integer("serial", ++serial);
    out.integer("time", time);
    out.string("reportFrom", reportFrom);
    out.quotedNumber("port", 1 + random.below(8));
    out.string("dirn", sent ? "sent" : "rcvd");
    out.boolean("isRF", random.chance(70));
    out.string("srce", srce);
    out.string("dest", dest);
    out.string("l2Type", l2Type);
  }

  // A frame on the link between the reporting node and `peer`, either way.
  void link(std::string_view reportFrom, std::string_view peer, std::string_view l2Type) {
    if (random.chance(50))
      header(reportFrom, true, reportFrom, peer, l2Type);
    else
      header(reportFrom, false, peer, reportFrom, l2Type);
  }

  // A broadcast, sent by the reporting node or heard from a neighbour.
  void broadcast(std::string_view reportFrom, std::string_view dest, std::string_view l2Type) {
    if (random.chance(50))
      header(reportFrom, true, reportFrom, dest, l2Type);
    else
      header(reportFrom, false, otherNode(reportFrom), dest, l2Type);
  }

  void information(bool command) {
    out.string("cr", command ? "C" : "R");
    out.integer("rseq", random.below(8));
    out.integer("tseq", random.below(8));
  }

  void end() { out.text("}\n"); }

  // NET/ROM layer 3 header of a datagram between two nodes.
  void netromHeader(std::string_view l3src, std::string_view l3dst) {
    out.string("ptcl", "NET/ROM");
    out.string("l3Type", "NetRom");
    out.string("l3src", l3src);
    out.string("l3dst", l3dst);
    out.integer("ttl", 3 + random.below(23));
  }

  void netromFrame(std::string_view reportFrom, std::string_view l4type, std::size_t textLength) {
    link(reportFrom, otherNode(reportFrom), "I");
    information(true);
    out.integer("ilen", 20 + textLength);
    out.integer("pid", 207);
    const std::string_view origin = anyNode();
    netromHeader(origin, otherNode(origin));
    out.string("l4type", l4type);
    out.integer("toCct", random.below(4096));
  }

  void netromInfo(std::string_view reportFrom) {
    const std::size_t length = draw(mix.text);
    netromFrame(reportFrom, "INFO", length);
    out.integer("txSeq", random.below(128));
    out.integer("rxSeq", random.below(128));
    out.integer("paylen", length);
    out.text(",\"payload\":\"");
    payload(length);
    out.text("\"");
    if (random.chance(3)) out.boolean("chokeFlag", true);
    if (random.chance(5)) out.boolean("moreFlag", true);
    end();
  }

  void netromInfoAck(std::string_view reportFrom) {
    netromFrame(reportFrom, "INFO ACK", 0);
    out.integer("rxSeq", random.below(128));
    if (random.chance(4)) out.boolean("chokeFlag", true);
    if (random.chance(2)) out.boolean("nakFlag", true);
    end();
  }

  void netromConnect(std::string_view reportFrom) {
    if (random.chance(50)) {
      netromFrame(reportFrom, "CONN REQ", 20);
      out.integer("window", 4);
      out.string("srcUser", anyUser());
      out.string("srcNode", anyNode());
      if (random.chance(30)) out.integer("service", random.below(64));
      out.integer("l4t1", 120 + random.below(60));
    } else {
      netromFrame(reportFrom, "CONN ACK", 1);
      out.integer("window", 4);
      out.integer("fromCct", random.below(4096));
    }
    end();
  }

  void netromDisconnect(std::string_view reportFrom) {
    netromFrame(reportFrom, random.chance(50) ? "DREQ" : "DACK", 0);
    end();
  }

  void l3rtt(std::string_view reportFrom) {
    link(reportFrom, otherNode(reportFrom), "I");
    information(true);
    out.integer("ilen", 62);
    out.integer("pid", 207);
    netromHeader(reportFrom, "L3RTT");
    out.integer("paylen", 42);
    out.text(",\"payload\":\"");
    out.number(10000 + random.below(90000));
    out.text("      71 LEVEL3_V2.1 ");
    out.text(random.pick(softwares));
    out.text(" $M30 $N\"");
    end();
  }

  void nodesBroadcast(std::string_view reportFrom, std::string_view alias) {
    broadcast(reportFrom, "NODES", "UI");
    out.string("cr", "C");
    const std::uint32_t routes = draw(mix.routes);
    out.integer("ilen", 7 + 21 * routes);
    out.integer("pid", 207);
    out.string("ptcl", "NET/ROM");
    out.string("l3Type", "Routing info");
    out.string("type", "NODES");
    out.string("fromAlias", alias);
    out.text(",\"nodes\":[");
    for (std::uint32_t i = 0; i < routes; ++i) {
      const Node &route = random.pick(nodes);
      out.text(i == 0 ? "{\"call\":\"" : ",{\"call\":\"");
      out.text(route.call);
      out.text("\",\"alias\":\"");
      out.text(route.alias);
      out.text("\",\"via\":\"");
      out.text(anyNode());
      out.text("\",\"qual\":");
      out.number(40 + random.below(216));
      out.text("}");
    }
    out.text("]");
    end();
  }

  void inp3Unicast(std::string_view reportFrom) {
    link(reportFrom, otherNode(reportFrom), "I");
    information(true);
    const std::uint32_t records = draw(mix.records);
    out.integer("ilen", 20 + 30 * records);
    out.integer("pid", 207);
    out.string("ptcl", "NET/ROM");
    out.string("l3Type", "Routing info");
    out.string("type", "INP3");
    out.text(",\"nodes\":[");
    for (std::uint32_t i = 0; i < records; ++i) {
      // Many long records would not fit in one report: stop while they do.
      // (Ten records, today's most, always fit.)
      if (used() > ReportCap - LongestRecord) break;
      const Node &node = random.pick(nodes);
      out.text(i == 0 ? "{\"call\":\"" : ",{\"call\":\"");
      out.text(node.call);
      out.text("\"");
      out.integer("hops", 1 + random.below(12));
      out.integer("tt", 10 + random.below(3000));
      if (random.chance(70)) out.string("alias", node.alias);
      if (random.chance(30)) {
        out.string("latitude", random.pick(latitudes));
        out.string("longitude", random.pick(longitudes));
      }
      if (random.chance(40)) {
        out.string("software", random.pick(softwares));
        out.string("version", random.pick(versions));
      }
      if (random.chance(50)) out.boolean("isNode", true);
      if (random.chance(20)) out.boolean("isBBS", true);
      if (random.chance(10)) out.boolean("isRMS", random.chance(50));
      if (random.chance(10)) out.boolean("isKWChat", true);
      if (random.chance(20)) out.integer("timestamp", time - random.below(86400));
      if (random.chance(10)) out.integer("tzMins", 60 * random.below(3));
      out.text("}");
    }
    out.text("]");
    end();
  }

  void ip(std::string_view reportFrom) {
    link(reportFrom, anyUser(), "I");
    information(true);
    const std::uint32_t length = 40 + random.below(216);
    out.integer("ilen", length);
    out.integer("pid", 204);
    out.string("ptcl", "IP");
    out.text(",\"ipFrom\":\"44.131.");
    out.number(random.below(256));
    out.text(".");
    out.number(random.below(256));
    out.text("\",\"ipTo\":\"44.131.");
    out.number(random.below(256));
    out.text(".");
    out.number(random.below(256));
    out.text("\"");
    out.integer("ipLen", length);
    out.integer("ipTTL", 64);
    out.integer("ipID", random.below(65536));
    const bool tcp = random.chance(70);
    out.integer("ipPtcl", tcp ? 6 : 1);
    out.string("ipProto", tcp ? "TCP" : "ICMP");
    end();
  }

  void arp(std::string_view reportFrom) {
    broadcast(reportFrom, "QST", "UI");
    out.string("cr", "C");
    out.integer("ilen", 30);
    out.integer("pid", 205);
    out.string("ptcl", "ARP");
    const bool request = random.chance(60);
    out.string("arpOp", request ? "REQUEST" : "REPLY");
    out.string("arpHwType", "AX25");
    out.integer("arpHwLen", 7);
    out.string("arpPtcl", "IP");
    out.text(",\"arpSndAddr\":\"44.131.");
    out.number(random.below(256));
    out.text(".1\",\"arpTgtAddr\":\"44.131.");
    out.number(random.below(256));
    out.text(".2\"");
    out.string("arpSndHw", anyUser());
    if (!request) out.string("arpTgtHw", anyUser());
    end();
  }

  // Connected-mode data between a user and a node, text or a check value.
  void data(std::string_view reportFrom) {
    link(reportFrom, anyUser(), "I");
    information(true);
    const std::size_t length = 5 + random.below(120);
    out.integer("ilen", length);
    out.integer("pid", 240);
    out.string("ptcl", "DATA");
    if (random.chance(80)) {
      out.text(",\"info\":\"");
      payload(length);
      out.text("\"");
    } else {
      out.text(",\"icrc\":\"");
      out.number(1000 + random.below(9000));
      out.text("\"");
    }
    end();
  }

  void beacon(std::string_view reportFrom) {
    const std::string_view text = random.pick(beacons);
    broadcast(reportFrom, random.chance(50) ? "BEACON" : "ID", "UI");
    out.string("cr", "C");
    out.integer("ilen", text.size());
    out.integer("pid", 240);
    out.string("ptcl", "DATA");
    out.string("info", text);
    end();
  }

  // Link set-up, tear-down and flow control: no layer 3 at all.
  void supervisory(std::string_view reportFrom) {
    struct Kind {
      std::string_view type;
      bool command;
      bool poll;
      bool rseq;
    };
    constexpr std::array kinds{
        Kind{"RR", false, false, true}, Kind{"RR", false, false, true},  Kind{"RR", true, true, true},
        Kind{"RNR", false, true, true}, Kind{"REJ", false, false, true}, Kind{"SABM", true, true, false},
        Kind{"UA", false, true, false}, Kind{"DISC", true, true, false}, Kind{"DM", false, true, false},
    };
    const Kind &kind = random.pick(kinds);
    link(reportFrom, random.chance(50) ? anyUser() : otherNode(reportFrom), kind.type);
    out.string("cr", kind.command ? "C" : "R");
    if (kind.poll) out.string("pf", kind.command ? "P" : "F");
    if (kind.rseq) out.integer("rseq", random.below(8));
    end();
  }

  void report() {
    std::string_view reportFrom;
    std::string_view alias;
    if (random.below(1000) < RarePercentTimes10) {
      reportFrom = RareNode.call;
      alias = RareNode.alias;
    } else {
      const Node &node = random.pick(nodes);
      reportFrom = node.call;
      alias = node.alias;
    }
    std::uint32_t total = 0;
    for (const Share &share : mix.shares) total += share.weight;
    const std::uint32_t roll = random.below(total);
    ReportKind kind = ReportKind::Supervisory;
    std::uint32_t below = 0;
    for (const Share &share : mix.shares) {
      below += share.weight;
      if (roll < below) {
        kind = share.kind;
        break;
      }
    }
    switch (kind) {
      case ReportKind::NetromInfo:
        netromInfo(reportFrom);
        break;
      case ReportKind::NetromInfoAck:
        netromInfoAck(reportFrom);
        break;
      case ReportKind::NetromConnect:
        netromConnect(reportFrom);
        break;
      case ReportKind::NetromDisconnect:
        netromDisconnect(reportFrom);
        break;
      case ReportKind::L3rtt:
        l3rtt(reportFrom);
        break;
      case ReportKind::Nodes:
        nodesBroadcast(reportFrom, alias);
        break;
      case ReportKind::Inp3:
        inp3Unicast(reportFrom);
        break;
      case ReportKind::Ip:
        ip(reportFrom);
        break;
      case ReportKind::Arp:
        arp(reportFrom);
        break;
      case ReportKind::Data:
        data(reportFrom);
        break;
      case ReportKind::Beacon:
        beacon(reportFrom);
        break;
      case ReportKind::Supervisory:
        supervisory(reportFrom);
        break;
    }
  }

  // -------------------------------------------------------------------------
  // Hostile reports.

  // The fields of a NODES broadcast up to its array, opened.
  void nodesHead(std::string_view reportFrom) {
    broadcast(reportFrom, "NODES", "UI");
    out.string("cr", "C");
    out.integer("ilen", 7 + 21 * 40);
    out.integer("pid", 207);
    out.string("ptcl", "NET/ROM");
    out.string("l3Type", "Routing info");
    out.string("type", "NODES");
    out.string("fromAlias", "HOSTIL");
    out.text(",\"nodes\":[");
  }

  // The fields of an INP3 unicast up to its array, opened.
  void inp3Head(std::string_view reportFrom) {
    link(reportFrom, otherNode(reportFrom), "I");
    information(true);
    out.integer("ilen", 20 + 30 * 40);
    out.integer("pid", 207);
    out.string("ptcl", "NET/ROM");
    out.string("l3Type", "Routing info");
    out.string("type", "INP3");
    out.text(",\"nodes\":[");
  }

  // A NODES report of HostileNodesSize bytes whose array is the string "}"
  // over and over, so every step of a route walk lands on a brace; with
  // `nul`, a NUL byte stands before the closing brace and the decoders see
  // a report whose array never closes.
  void nodesBraces(std::string_view reportFrom, bool nul) {
    nodesHead(reportFrom);
    const std::size_t tail = nul ? 3 : 2;  // ] NUL }
    while (used() + 3 + tail <= HostileNodesSize) out.text("\"}\"");
    out.text("]");
    if (nul) out.text(std::string_view("\0", 1));
    out.text("}\n");
  }

  // A key of the same length and first letter as `key`, one other letter
  // changed: the `variant`th of its kind. Lower or upper case alike, so a
  // lookup that ignores case still has to look past the changed letter.
  void lookalikeKey(std::string_view key, std::uint32_t variant) {
    std::array<char, 32> made{};
    const std::size_t length = std::min(key.size(), made.size());
    std::memcpy(made.data(), key.data(), length);
    if (length > 1) {
      const std::size_t at = 1 + variant % (length - 1);
      const auto was = static_cast<unsigned char>(made[at] | 0x20);
      const std::uint32_t step = 1 + (variant / static_cast<std::uint32_t>(length - 1)) % 25;
      char letter = static_cast<char>('a' + (was >= 'a' && was <= 'z' ? was - 'a' + step : step) % 26);
      if (variant % 3 == 0) letter = static_cast<char>(letter - 'a' + 'A');
      made[at] = letter;
    }
    out.text(std::string_view(made.data(), length));
  }

  // `count` look-alike keys of `key`, each with a short value, each after a
  // comma (or not for the first when `first`).
  void lookalikes(std::string_view key, std::uint32_t count, bool first) {
    for (std::uint32_t i = 0; i < count; ++i) {
      out.text(first && i == 0 ? "\"" : ",\"");
      lookalikeKey(key, i);
      out.text(i % 2 == 0 ? "\":\"x\"" : "\":1");
    }
  }

  // A NODES or INP3 report in which hundreds of look-alike keys stand before
  // the real ones: at the top level and inside every record.
  void lookalike(std::string_view reportFrom) {
    constexpr auto routeKeys = std::to_array<std::string_view>({"call", "alias", "via", "qual"});
    constexpr auto recordKeys =
        std::to_array<std::string_view>({"call", "hops", "tt", "alias", "latitude", "longitude", "software", "version",
                                         "isNode", "isBBS", "isRMS", "isKWChat", "timestamp", "tzMins"});
    constexpr std::uint32_t RecordVariants = 2;
    constexpr std::uint32_t RouteVariants = 8;
    const bool inp3 = ++hostileCount % 2 == 0;
    lookalikeHeader = true;
    if (inp3)
      inp3Head(reportFrom);
    else
      nodesHead(reportFrom);
    lookalikeHeader = false;
    for (std::uint32_t record = 0; used() < ReportCap - 700; ++record) {
      out.text(record == 0 ? "{" : ",{");
      const Node &node = random.pick(nodes);
      if (inp3) {
        bool first = true;
        for (const std::string_view key : recordKeys) {
          lookalikes(key, RecordVariants, first);
          first = false;
        }
        out.string("call", node.call);
        out.integer("hops", 1 + random.below(12));
        out.integer("tt", 10 + random.below(3000));
        out.string("alias", node.alias);
      } else {
        bool first = true;
        for (const std::string_view key : routeKeys) {
          lookalikes(key, RouteVariants, first);
          first = false;
        }
        out.string("call", node.call);
        out.string("alias", node.alias);
        out.string("via", anyNode());
        out.integer("qual", 40 + random.below(216));
      }
      out.text("}");
    }
    out.text("]}\n");
  }

  // `length` characters of braces, brackets, escaped quotes and the like.
  void braceText(std::size_t length) {
    constexpr auto bits = std::to_array<std::string_view>({"{", "}", "\\\"", "[", "]", ":", ",", "}\\\"", "{\\\""});
    for (std::size_t made = 0; made < length;) {
      const std::string_view bit = random.pick(bits);
      out.text(bit);
      made += bit.size();
    }
  }

  // Strings made of braces and quotes: a data frame whose text is nothing
  // else, or a NODES report whose calls, aliases and keys are.
  void bracesQuotes(std::string_view reportFrom) {
    if (++hostileCount % 2 == 0) {
      link(reportFrom, anyUser(), "I");
      information(true);
      out.integer("ilen", 256);
      out.integer("pid", 240);
      out.string("ptcl", "DATA");
      out.text(",\"info\":\"");
      braceText(ReportCap - 20 - used());
      out.text("\"}\n");
      return;
    }
    nodesHead(reportFrom);
    for (std::uint32_t route = 0; used() < ReportCap - 120; ++route) {
      out.text(route == 0 ? "{\"" : ",{\"");
      braceText(4);
      out.text("\":\"");
      braceText(6);
      for (const std::string_view key : {"call", "alias", "via"}) {
        out.text("\",\"");
        out.text(key);
        out.text("\":\"");
        braceText(8);
      }
      out.text("\",\"qual\":\"}\"}");
    }
    out.text("]}\n");
  }

  // Nesting as deep as a report can hold: bare braces, objects within the
  // first route of a NODES report, and arrays within its array.
  void deep(std::string_view reportFrom) {
    const std::uint64_t form = hostileCount++ % 3;
    if (form == 0) {
      // The report text holds all but the outer pair of braces.
      const std::size_t levels = (ReportTextLimit + 2) / 2;
      for (std::size_t i = 0; i < levels; ++i) out.text("{");
      for (std::size_t i = 0; i < levels; ++i) out.text("}");
      out.text("\n");
      return;
    }
    nodesHead(reportFrom);
    const std::string_view open = form == 1 ? "{\"call\":" : "[";
    const std::string_view close = form == 1 ? "}" : "]";
    std::size_t levels = 0;
    while (used() + open.size() + close.size() * (levels + 1) + 8 < ReportTextLimit) {
      out.text(open);
      ++levels;
    }
    out.text("\"X\"");
    for (std::size_t i = 0; i < levels; ++i) out.text(close);
    out.text("]}\n");
  }

  // An INP3 array of thousands of records with nothing in them, with and
  // without the commas between them.
  void inp3Tiny(std::string_view reportFrom) {
    const bool commas = ++hostileCount % 2 == 0;
    inp3Head(reportFrom);
    for (std::size_t record = 0; used() < ReportCap; ++record) out.text(commas && record != 0 ? ",{}" : "{}");
    out.text("]}\n");
  }

  void hostile(Shape shape) {
    const std::string_view reportFrom = anyNode();
    switch (shape) {
      case Shape::NodesNul:
        nodesBraces(reportFrom, true);
        break;
      case Shape::NodesBraces:
        nodesBraces(reportFrom, false);
        break;
      case Shape::Lookalike:
        lookalike(reportFrom);
        break;
      case Shape::BracesQuotes:
        bracesQuotes(reportFrom);
        break;
      case Shape::Deep:
        deep(reportFrom);
        break;
      case Shape::Inp3Tiny:
        inp3Tiny(reportFrom);
        break;
      case Shape::FragmentFlood:
        // A line of fragments; the reader never sees a report close.
        for (int i = 0; i < 256; ++i) out.text("{\"{}");
        out.text("\n");
        break;
      case Shape::FragmentBefore:
        out.text("{\"");
        report();
        break;
    }
  }
};

void usage() {
  std::fputs(
      "usage: zelkgen [-b bytes] [-n reports] [-s seed] [-r] [--mix NAME] [--hostile SHAPE]\n"
      "       zelkgen --list-mixes | --list-hostile\n",
      stderr);
  std::exit(2);
}

const Mix *findMix(std::string_view name) {
  for (const Alias &alias : mixAliases)
    if (alias.alias == name) name = alias.name;
  for (const Mix &mix : mixes)
    if (mix.name == name) return &mix;
  return nullptr;
}

const ShapeName *findShape(std::string_view name) {
  for (const ShapeName &shape : shapes)
    if (shape.name == name) return &shape;
  return nullptr;
}

void fail(const char *option, const char *name, const char *list) {
  std::fprintf(stderr, "zelkgen: %s %s: unknown name (%s shows them)\n", option, name, list);
  std::exit(2);
}

void print(std::string_view name) { std::printf("%.*s\n", static_cast<int>(name.size()), name.data()); }

}  // namespace

int main(int argc, char **argv) {
  std::uint64_t bytes = 0;
  std::uint64_t reports = 0;
  std::uint64_t seed = 1;
  const Mix *mix = &mixes[0];
  const ShapeName *shape = nullptr;
  enum : int { MixOption = 256, HostileOption, ListMixes, ListHostile };
  const std::array<option, 5> longOptions{{
      {"mix", required_argument, nullptr, MixOption},
      {"hostile", required_argument, nullptr, HostileOption},
      {"list-mixes", no_argument, nullptr, ListMixes},
      {"list-hostile", no_argument, nullptr, ListHostile},
      {nullptr, 0, nullptr, 0},
  }};
  for (int opt; (opt = getopt_long(argc, argv, "b:n:s:r", longOptions.data(), nullptr)) != -1;) {
    switch (opt) {
      case 'b':
        bytes = std::strtoull(optarg, nullptr, 10);
        break;
      case 'n':
        reports = std::strtoull(optarg, nullptr, 10);
        break;
      case 's':
        seed = std::strtoull(optarg, nullptr, 10);
        break;
      case 'r':
        print(RareNode.call);
        return 0;
      case MixOption:
        mix = findMix(optarg);
        if (mix == nullptr) fail("--mix", optarg, "--list-mixes");
        break;
      case HostileOption:
        shape = findShape(optarg);
        if (shape == nullptr) fail("--hostile", optarg, "--list-hostile");
        break;
      case ListMixes:
        for (const Mix &each : mixes) print(each.name);
        return 0;
      case ListHostile:
        for (const ShapeName &each : shapes) print(each.name);
        return 0;
      default:
        usage();
    }
  }
  if (optind != argc) usage();
  if (bytes == 0 && reports == 0) bytes = 100000000;

  static Output out;
  Generator generator{.random = {seed}, .out = out, .mix = *mix};
  for (std::uint64_t made = 0;; ++made) {
    if (reports != 0 && made >= reports) break;
    if (bytes != 0 && out.written + out.length >= bytes) break;
    if (shape != nullptr)
      generator.hostile(shape->shape);
    else
      generator.report();
    if (out.length >= BlockSize) out.flush();
  }
  out.flush();
  return 0;
}
