// The routes heard: a fixed table folded from NODES routes and INP3 records,
// each route's quality class followed so that its changes can be told.
#include "tables/routes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/sink.h"
#include "tables/key_text.h"
#include "tables/lru_table.h"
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
constexpr std::size_t NodesLost = 0;
constexpr std::size_t Inp3Lost = inp3Classes.size() - 1;
// A route without a quality or trip time has no class.
constexpr std::uint8_t Unknown = 0xFF;
constexpr const char *UnknownName = "unknown";

template <std::size_t N>
std::uint8_t classOf(std::int32_t value, const std::array<RouteClass, N> &classes) {
  if (value < 0) return Unknown;
  std::size_t found = 0;
  for (std::size_t i = 0; i < classes.size(); ++i)
    if (value >= classes[i].from) found = i;
  return static_cast<std::uint8_t>(found);
}

// Where the route was heard.
enum class Source : char { Nodes = 'N', Inp3 = 'I' };

constexpr std::size_t CallCapacity = 9;  // a route's destination and neighbour
constexpr std::size_t AliasCapacity = 6;

struct Route {
  std::array<char, AliasCapacity + 1> alias{};
  std::array<char, CallCapacity + 1> via{};
  std::int32_t quality = -1;
  std::int32_t tripTime = -1;
  std::int32_t hops = -1;
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::uint8_t routeClass = Unknown;
};

// The key: reporting node, destination, broadcaster and source.
constexpr std::size_t NodeAt = 0;
constexpr std::size_t DestAt = NodeAt + FilterCapacity + 1;
constexpr std::size_t FromAt = DestAt + CallCapacity + 1;
constexpr std::size_t SourceAt = FromAt + FilterCapacity + 1;
constexpr std::size_t KeySize = 48;
static_assert(SourceAt < KeySize);

using RouteTable = LruTable<Route, RouteCapacity, KeySize>;
RouteTable table;
std::int64_t newest = 0;
bool heardAny = false;

// The frame whose routes are being noted.
RouteTable::Key frameKey{};
std::int64_t frameTime = 0;

// The change lines of the frame being decoded, written after its trace. A
// report holds a few hundred routes at most; lines beyond the room are
// counted and said in one line.
constexpr std::size_t PendingCapacity = 1 << 16;
std::array<char, PendingCapacity> pending;
std::size_t pendingUsed = 0;
std::uint32_t pendingLeftOut = 0;

// One change line's room: five calls and the words between them.
constexpr std::size_t ChangeLineCapacity = 256;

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
void describe(char *out, std::size_t room, Source source, const Route &r) {
  std::array<char, 32> first{};
  std::array<char, 32> second{};
  if (source == Source::Nodes) {
    if (r.via[0] != '\0') std::snprintf(first.data(), first.size(), "via %s ", r.via.data());
    if (r.quality >= 0) std::snprintf(second.data(), second.size(), "qlty=%d ", r.quality);
  } else {
    if (r.tripTime >= 0) std::snprintf(first.data(), first.size(), "tt=%d ", r.tripTime);
    if (r.hops >= 0) std::snprintf(second.data(), second.size(), "hops=%d ", r.hops);
  }
  std::snprintf(out, room, "%s%s(%s)", first.data(), second.data(), className(source, r.routeClass));
}

void addChangeLine(const RouteTable::Key &key, const Route &now, const Route *before, const char *what) {
  std::array<char, ChangeLineCapacity> said{};
  std::array<char, ChangeLineCapacity> was{};
  describe(said.data(), said.size(), sourceOf(key), now);
  if (before != nullptr) describe(was.data(), was.size(), sourceOf(key), *before);
  std::array<char, ChangeLineCapacity * 3> line{};
  const int length =
      std::snprintf(line.data(), line.size(), "Route at %s: %s%s%s from %s %s: %s%s%s\n", part(key, NodeAt),
                    part(key, DestAt), now.alias[0] != '\0' ? ":" : "", now.alias.data(), part(key, FromAt), what,
                    said.data(), before != nullptr ? ", was " : "", was.data());
  if (length <= 0) return;
  const auto size = std::min(static_cast<std::size_t>(length), line.size() - 1);
  if (pendingUsed + size > pending.size()) {
    ++pendingLeftOut;
    return;
  }
  std::memcpy(pending.data() + pendingUsed, line.data(), size);
  pendingUsed += size;
}

// Folds one route into the table, and notes its change.
void noteRoute(Source source, TableText call, TableText alias, const Route &heard) {
  if (call.text == nullptr) return;  // a route needs its destination
  RouteTable::Key key = frameKey;
  putKeyText(key.data() + DestAt, CallCapacity, call, true);
  key[SourceAt] = static_cast<char>(source);
  const RouteTable::Touched touched = table.touch(key);
  Route &r = *touched.value;
  const Route before = r;
  r.via = heard.via;
  r.quality = heard.quality;
  r.tripTime = heard.tripTime;
  r.hops = heard.hops;
  r.routeClass = heard.routeClass;
  if (alias.text != nullptr) putKeyText(r.alias.data(), AliasCapacity, alias, true);
  r.first = touched.added ? frameTime : std::min(r.first, frameTime);
  r.last = touched.added ? frameTime : std::max(r.last, frameTime);
  if ((TableFlags & TABLE_ROUTE_CHANGES) == 0) return;
  const bool lostNow = isLost(source, r.routeClass);
  if (touched.added || isLost(source, before.routeClass)) {
    if (!lostNow) addChangeLine(key, r, nullptr, "appeared");
  } else if (lostNow) {
    addChangeLine(key, r, nullptr, "lost");
  } else {
    const bool neighbour = source == Source::Nodes && before.via != r.via;
    const bool quality = before.routeClass != r.routeClass;
    if (neighbour || quality)
      addChangeLine(key, r, &before,
                    neighbour && quality ? "changed neighbour and quality"
                    : neighbour          ? "changed neighbour"
                                         : "changed quality");
  }
}

// Destination, then source, then broadcaster, within each node.
bool listedBefore(std::size_t a, std::size_t b) {
  const RouteTable::Key &ka = table.keyAt(a);
  const RouteTable::Key &kb = table.keyAt(b);
  for (const std::size_t at : {NodeAt, DestAt, SourceAt, FromAt})
    if (const int c = std::strcmp(part(ka, at), part(kb, at)); c != 0) return c < 0;
  return false;
}

std::array<std::uint32_t, RouteCapacity> order;

}  // namespace

void beginRoutes(const HeardFrame &frame) {
  frameKey.fill('\0');
  putKeyText(frameKey.data() + NodeAt, FilterCapacity, frame.node, true);
  putKeyText(frameKey.data() + FromAt, FilterCapacity, frame.call, true);
  frameTime = frame.time;
  newest = heardAny ? std::max(newest, frame.time) : frame.time;
  heardAny = true;
}

void noteNodesRoute(TableText call, TableText alias, TableText via, TableText quality) {
  Route heard;
  putKeyText(heard.via.data(), CallCapacity, via, true);
  heard.quality = tableNumber(quality);
  heard.routeClass = classOf(heard.quality, nodesClasses);
  noteRoute(Source::Nodes, call, alias, heard);
}

void noteInp3Route(TableText call, TableText alias, TableText hops, TableText tripTime) {
  Route heard;
  heard.hops = tableNumber(hops);
  heard.tripTime = tableNumber(tripTime);
  heard.routeClass = classOf(heard.tripTime, inp3Classes);
  noteRoute(Source::Inp3, call, alias, heard);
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
  std::array<char, TimeTextCapacity> when{};
  timeText(newest, when.data());
  out.title("routes: %zu routes, %llu dropped to make room (room for %zu); newest report %s%s", table.size(),
            static_cast<unsigned long long>(table.dropped()), RouteCapacity, heardAny ? when.data() : "none",
            heardAny ? " UTC" : "");
  out.line("%-9s %-9s %-6s %-5s %-9s %-9s %4s %5s %4s  %-7s  %-19s  %s", "NODE", "DEST", "ALIAS", "BY", "FROM", "VIA",
           "QLTY", "TT", "HOPS", "CLASS", "FIRST HEARD", "AGE");
  const std::size_t count = table.size();
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), listedBefore);
  for (std::size_t n = 0; n < count; ++n) {
    const RouteTable::Key &key = table.keyAt(order[n]);
    const Route &r = table.valueAt(order[n]);
    const Source source = sourceOf(key);
    const auto number = [](std::int32_t value, std::array<char, 16> &text) {
      if (value >= 0)
        std::snprintf(text.data(), text.size(), "%d", value);
      else
        std::snprintf(text.data(), text.size(), "-");
      return text.data();
    };
    std::array<char, 16> quality{};
    std::array<char, 16> tripTime{};
    std::array<char, 16> hops{};
    std::array<char, TimeTextCapacity> first{};
    std::array<char, AgeTextCapacity> age{};
    timeText(r.first, first.data());
    ageText(newest - r.last, age.data());
    out.line("%-9s %-9s %-6s %-5s %-9s %-9s %4s %5s %4s  %-7s  %-19s  %s", part(key, NodeAt), part(key, DestAt),
             r.alias[0] != '\0' ? r.alias.data() : "-", source == Source::Nodes ? "NODES" : "INP3", part(key, FromAt),
             r.via[0] != '\0' ? r.via.data() : "-", number(r.quality, quality), number(r.tripTime, tripTime),
             number(r.hops, hops), className(source, r.routeClass), first.data(), age.data());
  }
}

void resetRoutes() {
  table.clear();
  newest = 0;
  heardAny = false;
  pendingUsed = 0;
  pendingLeftOut = 0;
}
