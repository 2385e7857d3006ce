// The routes heard: a fixed table folded from NODES routes and INP3 records,
// each route's quality class followed so that its changes can be told.
#include "tables/routes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/sink.h"
#include "tables/key_text.h"
#include "tables/lru_table.h"
#include "tables/table_line.h"
#include "tables/table_out.h"

namespace {

// A class of route, from its lowest quality or trip time on. The change
// lines are written when a route moves from one class to another, not at
// every step of its quality, which falls a little with each broadcast.
struct RouteClass {
  std::int32_t from;
  const char *name;
};
// NODES qualities run from 0 to 255; 0 withdraws the route.
constexpr std::array nodesClasses{RouteClass{0, "lost"}, RouteClass{1, "poor"}, RouteClass{64, "fair"},
                                  RouteClass{128, "good"}, RouteClass{192, "best"}};
// INP3 trip times are in tens of milliseconds; 60000 (ten minutes) is the
// horizon, which withdraws the route.
constexpr std::array inp3Classes{RouteClass{0, "<1s"}, RouteClass{100, "1-10s"}, RouteClass{1000, "10-60s"},
                                 RouteClass{6000, ">60s"}, RouteClass{60000, "lost"}};
static_assert(nodesClasses[0].from == 0 && inp3Classes[0].from == 0 &&
              std::ranges::is_sorted(nodesClasses, {}, &RouteClass::from) &&
              std::ranges::is_sorted(inp3Classes, {}, &RouteClass::from));
constexpr std::size_t NodesLost = 0;
constexpr std::size_t Inp3Lost = inp3Classes.size() - 1;
// A route without a quality or trip time has no class.
constexpr std::uint8_t Unknown = 0xFF;
constexpr const char *UnknownName = "unknown";

// The classes ascend from 0, so a value's class is the number of classes
// after the first that it reaches: counted without a branch, as the values
// of one broadcast fall in any class.
template <const auto &Classes>
std::uint8_t classOf(std::int32_t value) {
  std::uint8_t found = 0;
#pragma GCC unroll 8
  for (std::size_t i = 1; i < Classes.size(); ++i)
    found = static_cast<std::uint8_t>(found + (value >= Classes[i].from));
  return value < 0 ? Unknown : found;
}

// Where the route was heard.
enum class Source : char { Nodes = 'N', Inp3 = 'I' };

constexpr std::size_t CallCapacity = 9;  // a route's destination and neighbour
constexpr std::size_t AliasCapacity = 6;

// A number the route does not have is -1. A route in the table starts as
// zero bytes, which the first note of it fills in.
struct Route {
  std::array<char, sizeof(std::uint64_t)> alias{};  // AliasCapacity and a terminator, in one word
  std::array<char, sizeof(KeyWords)> via{};         // CallCapacity and a terminator, in two
  std::int32_t quality = 0;
  std::int32_t tripTime = 0;
  std::int32_t hops = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::uint8_t routeClass = 0;
};

// The key: reporting node, destination, source and broadcaster, each zero
// padded, in the order the table is listed in, so that the key's bytes sort
// its lines. Each part has sixteen bytes of its own (the source the last of
// the destination's), so that a part is stored as two words.
constexpr std::size_t NodeAt = 0;
constexpr std::size_t DestAt = NodeAt + sizeof(KeyWords);
constexpr std::size_t SourceAt = DestAt + sizeof(KeyWords) - 1;
constexpr std::size_t FromAt = DestAt + sizeof(KeyWords);
constexpr std::size_t KeySize = FromAt + sizeof(KeyWords);
static_assert(FilterCapacity < sizeof(KeyWords) && DestAt + CallCapacity < SourceAt);

// A key's hash: the frame's node and broadcaster mixed once for all its
// routes (frameHash), then each route's destination and source into that.

using RouteTable = LruTable<Route, RouteCapacity, KeySize>;
constinit RouteTable table;
std::int64_t newest = 0;
bool heardAny = false;

// The frame whose routes are being noted.
RouteTable::Key frameKey{};
std::uint64_t frameHash = 0;
std::int64_t frameTime = 0;

// The change lines of the frame being decoded, written after its trace. A
// report holds a few hundred routes at most; lines beyond the room are
// counted and said in one line.
constexpr std::size_t PendingCapacity = 1 << 16;
std::array<char, PendingCapacity> pending;
std::size_t pendingUsed = 0;
std::uint32_t pendingLeftOut = 0;

const char *part(const RouteTable::Key &key, std::size_t at) { return key.data() + at; }
Source sourceOf(const RouteTable::Key &key) { return static_cast<Source>(key[SourceAt]); }

const char *className(Source source, std::uint8_t routeClass) {
  if (routeClass == Unknown) return UnknownName;
  return source == Source::Nodes ? nodesClasses[routeClass].name : inp3Classes[routeClass].name;
}

bool isLost(Source source, std::uint8_t routeClass) {
  return routeClass == (source == Source::Nodes ? NodesLost : Inp3Lost);
}

// What a route says: "via G8ABC qlty=192 (best)" or "tt=120 hops=3 (1-10s)".
void describe(TableLine &line, Source source, const Route &r) {
  const auto field = [&](const char *label, std::int32_t value) {
    if (value < 0) return;
    line.text(label, 0, 0);
    line.number(static_cast<std::uint64_t>(value), 0, 1);
  };
  if (source == Source::Nodes) {
    if (r.via[0] != '\0') {
      line.text("via", 0, 1);
      line.text(r.via.data(), 0, 1);
    }
    field("qlty=", r.quality);
  } else {
    field("tt=", r.tripTime);
    field("hops=", r.hops);
  }
  line.text("(", 0, 0);
  line.text(className(source, r.routeClass), 0, 0);
  line.text(")", 0, 0);
}

// "Route at NODE: DEST:ALIAS from BROADCASTER what: now[, was before]"; the
// texts are kept shown, so the line is safe for the terminal.
void addChangeLine(const RouteTable::Key &key, const Route &now, const Route *before, const char *what) {
  TableLine line;
  line.text("Route at", 0, 1);
  line.text(part(key, NodeAt), 0, 0);
  line.text(":", 0, 1);
  line.text(part(key, DestAt), 0, 0);
  if (now.alias[0] != '\0') {
    line.text(":", 0, 0);
    line.text(now.alias.data(), 0, 0);
  }
  line.text(" from", 0, 1);
  line.text(part(key, FromAt), 0, 1);
  line.text(what, 0, 0);
  line.text(":", 0, 1);
  describe(line, sourceOf(key), now);
  if (before != nullptr) {
    line.text(", was", 0, 1);
    describe(line, sourceOf(key), *before);
  }
  std::size_t size = 0;
  const char *text = line.end(size);
  if (pendingUsed + size > pending.size()) {
    ++pendingLeftOut;
    return;
  }
  std::memcpy(pending.data() + pendingUsed, text, size);
  pendingUsed += size;
}

// The key of the route to `call` in the frame being noted, and its hash.
[[gnu::always_inline]] inline RouteTable::Key routeKey(Source source, TableText call, std::uint64_t &hash) {
  RouteTable::Key key = frameKey;
  const KeyWords dest = keyWords(CallCapacity, call);
  putKeyWords(key.data() + DestAt, dest);
  key[SourceAt] = static_cast<char>(source);
  hash = mixKeyWords(frameHash, {dest.low, dest.high + static_cast<std::uint64_t>(source)});
  return key;
}

// The route of `call` heard in the frame being noted, made when it is new
// (`added`); the caller fills it in.
[[gnu::always_inline]] inline Route &touchRoute(Source source, TableText call, bool &added) {
  std::uint64_t hash = 0;
  const RouteTable::Key key = routeKey(source, call, hash);
  const RouteTable::Touched touched = table.touch(key, hash);
  added = touched.added;
  Route &r = *touched.value;
  r.first = touched.added ? frameTime : std::min(r.first, frameTime);
  r.last = touched.added ? frameTime : std::max(r.last, frameTime);
  return r;
}

// The change lines of a route whose values were `before` and are now `r`.
void noteChange(Source source, TableText call, const Route &before, const Route &r, bool added) {
  std::uint64_t hash = 0;
  const RouteTable::Key key = routeKey(source, call, hash);
  const bool lostNow = isLost(source, r.routeClass);
  if (added || isLost(source, before.routeClass)) {
    if (!lostNow) addChangeLine(key, r, nullptr, "appeared");
  } else if (lostNow) {
    addChangeLine(key, r, nullptr, "lost");
  } else {
    const bool neighbour = source == Source::Nodes && std::strcmp(before.via.data(), r.via.data()) != 0;
    const bool quality = before.routeClass != r.routeClass;
    if (neighbour || quality)
      addChangeLine(key, r, &before,
                    neighbour && quality ? "changed neighbour and quality"
                    : neighbour          ? "changed neighbour"
                                         : "changed quality");
  }
}

[[gnu::always_inline]] inline void putAlias(Route &r, TableText alias) {
  static_assert(AliasCapacity < sizeof r.alias);
  const std::uint64_t word = keyWords(AliasCapacity, alias).low;
  std::memcpy(r.alias.data(), &word, sizeof word);
}

// A route's values from a NODES route and from an INP3 record; an absent
// alias keeps the one heard before.
[[gnu::always_inline]] inline void fillNodesRoute(Route &r, TableText alias, TableText via, TableText quality) {
  if (alias.text != nullptr) putAlias(r, alias);
  putKeyWords(r.via.data(), keyWords(CallCapacity, via));
  r.quality = tableNumber(quality);
  r.tripTime = r.hops = -1;
  r.routeClass = classOf<nodesClasses>(r.quality);
}
[[gnu::always_inline]] inline void fillInp3Route(Route &r, TableText alias, TableText hops, TableText tripTime) {
  if (alias.text != nullptr) putAlias(r, alias);
  r.via[0] = '\0';
  r.quality = -1;
  r.hops = tableNumber(hops);
  r.tripTime = tableNumber(tripTime);
  r.routeClass = classOf<inp3Classes>(r.tripTime);
}

bool changesWanted() { return (TableFlags & TABLE_ROUTE_CHANGES) != 0; }

bool listedBefore(std::uint32_t a, std::uint32_t b) {
  return std::memcmp(table.keyAt(a).data(), table.keyAt(b).data(), KeySize) < 0;
}

std::array<std::uint32_t, RouteCapacity> order;

}  // namespace

void beginRoutes(const HeardFrame &frame, KeyWords node, KeyWords call) {
  putKeyWords(frameKey.data() + NodeAt, node);
  putKeyWords(frameKey.data() + FromAt, call);
  frameHash = mixKeyWords(mixKeyWords(0, node), call);
  frameTime = frame.time;
  newest = heardAny ? std::max(newest, frame.time) : frame.time;
  heardAny = true;
}

void noteNodesRoute(TableText call, TableText alias, TableText via, TableText quality) {
  if (call.text == nullptr) return;  // a route needs its destination
  bool added = false;
  Route &r = touchRoute(Source::Nodes, call, added);
  if (!changesWanted()) return fillNodesRoute(r, alias, via, quality);
  const Route before = r;
  fillNodesRoute(r, alias, via, quality);
  noteChange(Source::Nodes, call, before, r, added);
}

void noteInp3Route(TableText call, TableText alias, TableText hops, TableText tripTime) {
  if (call.text == nullptr) return;
  bool added = false;
  Route &r = touchRoute(Source::Inp3, call, added);
  if (!changesWanted()) return fillInp3Route(r, alias, hops, tripTime);
  const Route before = r;
  fillInp3Route(r, alias, hops, tripTime);
  noteChange(Source::Inp3, call, before, r, added);
}

void writeRouteChanges() {
  if (pendingUsed == 0 && pendingLeftOut == 0) return;
  for (std::size_t at = 0; at < pendingUsed;) {
    const char *end = static_cast<const char *>(std::memchr(pending.data() + at, '\n', pendingUsed - at));
    const std::size_t length = static_cast<std::size_t>(end - (pending.data() + at)) + 1;
    writeTrace(pending.data() + at, length);
    at += length;
  }
  if (pendingLeftOut > 0) uprintf("Route changes left out, no room: %u\n", pendingLeftOut);
  pendingUsed = 0;
  pendingLeftOut = 0;
}

void writeRoutes(TableOut &out) {
  out.title("routes: %zu routes, %llu dropped to make room (room for %zu); newest report %s%s", table.size(),
            static_cast<unsigned long long>(table.dropped()), RouteCapacity,
            heardAny ? timeText(newest).data() : "none", heardAny ? " UTC" : "");
  out.line("%-9s %-9s %-6s %-5s %-9s %-9s %4s %5s %4s  %-7s  %-19s  %s", "NODE", "DEST", "ALIAS", "BY", "FROM", "VIA",
           "QLTY", "TT", "HOPS", "CLASS", "FIRST HEARD", "AGE");
  const std::size_t count = table.size();
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), listedBefore);
  for (std::size_t n = 0; n < count; ++n) {
    const RouteTable::Key &key = table.keyAt(order[n]);
    const Route &r = table.valueAt(order[n]);
    const Source source = sourceOf(key);
    TableLine line;
    line.text(part(key, NodeAt), 9);
    line.text(part(key, DestAt), 9);
    line.text(r.alias[0] != '\0' ? r.alias.data() : "-", 6);
    line.text(source == Source::Nodes ? "NODES" : "INP3", 5);
    line.text(part(key, FromAt), 9);
    line.text(r.via[0] != '\0' ? r.via.data() : "-", 9);
    line.numberOrDash(r.quality, 4);
    line.numberOrDash(r.tripTime, 5);
    line.numberOrDash(r.hops, 4, 2);
    line.text(className(source, r.routeClass), 7, 2);
    line.time(r.first, 2);
    line.age(newest - r.last);
    out.put(line);
  }
}

void resetRoutes() {
  table.clear();
  newest = 0;
  heardAny = false;
  pendingUsed = 0;
  pendingLeftOut = 0;
}
