// The heard list: a fixed table of stations keyed by reporting node, port and
// source call, kept by how recently each was heard, written sorted.
#include "tables/heard.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tables/key_text.h"
#include "tables/lru_table.h"
#include "tables/table_line.h"
#include "tables/table_out.h"

namespace {

// The kinds of AX.25 frame the list counts apart.
enum class FrameKind : std::uint8_t { I, S, U, UI, Other };

struct KindName {
  std::string_view name;
  FrameKind kind;
};
// Supervisory frames carry acknowledgements; unnumbered ones set up, end and
// refuse links, or carry data outside a link (UI, counted on its own).
constexpr std::array kindNames{
    KindName{"I", FrameKind::I},    KindName{"RR", FrameKind::S},    KindName{"RNR", FrameKind::S},
    KindName{"REJ", FrameKind::S},  KindName{"SREJ", FrameKind::S},  KindName{"UI", FrameKind::UI},
    KindName{"SABM", FrameKind::U}, KindName{"SABME", FrameKind::U}, KindName{"DISC", FrameKind::U},
    KindName{"DM", FrameKind::U},   KindName{"UA", FrameKind::U},    KindName{"FRMR", FrameKind::U},
    KindName{"XID", FrameKind::U},  KindName{"TEST", FrameKind::U},
};

// The layer-3 protocols the list says it has seen from a station.
constexpr std::array<std::string_view, 3> layer3Names{"NET/ROM", "IP", "ARP"};

// A name of up to seven bytes as one word: its bytes, and its length in the
// top byte. A frame's type and protocol are told among the names above by
// comparing such words; a longer text (or none) is no name.
constexpr std::uint64_t packedName(std::string_view name) {
  std::uint64_t word = std::uint64_t{name.size()} << 56;
  for (std::size_t i = 0; i < name.size(); ++i) word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return word;
}
constexpr std::uint64_t NoName = 0;  // the length of no name is 0
// Chosen without a branch: which frames have a protocol, and how long a
// type's name is, changes from frame to frame.
std::uint64_t packedName(TableText value) {
  const bool named = value.text != nullptr && value.length - 1 < sizeof(std::uint64_t) - 1;
  const std::size_t n = named ? value.length : 0;
  const std::uint64_t word = keyBytes(named ? value.text : NoText.data(), n) | std::uint64_t{n} << 56;
  return named ? word : NoName;
}

struct PackedKind {
  std::uint64_t name;
  FrameKind kind;
};
constexpr auto packedKinds = [] {
  std::array<PackedKind, kindNames.size()> packed{};
  for (std::size_t i = 0; i < kindNames.size(); ++i) packed[i] = {packedName(kindNames[i].name), kindNames[i].kind};
  return packed;
}();
constexpr auto packedLayer3 = [] {
  std::array<std::uint64_t, layer3Names.size()> packed{};
  for (std::size_t i = 0; i < layer3Names.size(); ++i) packed[i] = packedName(layer3Names[i]);
  return packed;
}();
static_assert(std::ranges::all_of(kindNames, [](const KindName &k) { return !k.name.empty() && k.name.size() < 8; }) &&
                  std::ranges::all_of(layer3Names, [](std::string_view n) { return !n.empty() && n.size() < 8; }),
              "every name is one word");

constexpr std::size_t ShownKinds = static_cast<std::size_t>(FrameKind::Other);

struct Station {
  std::uint64_t frames = 0;
  // I, S, U, UI, then the other frames: counted, so that no test picks
  // out the frames of no kind, but not shown.
  std::array<std::uint64_t, ShownKinds + 1> byKind{};
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::uint8_t layer3 = 0;  // bit i: layer3Names[i] seen
};

// The key: node, port and call, each in a part of its own.
constexpr std::size_t PartRoom = sizeof(KeyWords);
static_assert(FilterCapacity < PartRoom);
constexpr std::size_t NodeAt = 0;
constexpr std::size_t PortAt = PartRoom;
constexpr std::size_t CallAt = 2 * PartRoom;
constexpr std::size_t KeySize = 3 * PartRoom;

using HeardTable = LruTable<Station, HeardCapacity, KeySize>;
constinit HeardTable table;
std::int64_t newest = 0;
bool heardAny = false;

const char *part(const HeardTable::Key &key, std::size_t at) { return key.data() + at; }

// Node, then port (numbers in their order), then newest first, then call.
bool listedBefore(std::size_t a, std::size_t b) {
  const HeardTable::Key &ka = table.keyAt(a);
  const HeardTable::Key &kb = table.keyAt(b);
  if (const int c = std::strcmp(part(ka, NodeAt), part(kb, NodeAt)); c != 0) return c < 0;
  const std::size_t pa = std::strlen(part(ka, PortAt));
  const std::size_t pb = std::strlen(part(kb, PortAt));
  if (pa != pb) return pa < pb;
  if (const int c = std::strcmp(part(ka, PortAt), part(kb, PortAt)); c != 0) return c < 0;
  if (table.valueAt(a).last != table.valueAt(b).last) return table.valueAt(a).last > table.valueAt(b).last;
  return std::strcmp(part(ka, CallAt), part(kb, CallAt)) < 0;
}

std::array<std::uint32_t, HeardCapacity> order;

}  // namespace

void noteHeard(const HeardFrame &frame, KeyWords node, KeyWords call) {
  HeardTable::Key key;
  putKeyWords(key.data() + NodeAt, node);
  const KeyWords port = keyWords(FilterCapacity, frame.port);
  putKeyWords(key.data() + PortAt, port);
  putKeyWords(key.data() + CallAt, call);
  const HeardTable::Touched touched = table.touch(key, mixKeyWords(mixKeyWords(mixKeyWords(0, node), port), call));
  Station &s = *touched.value;
  // Reports from several nodes may come out of order: the earliest and the
  // latest time are kept.
  s.first = touched.added ? frame.time : std::min(s.first, frame.time);
  s.last = touched.added ? frame.time : std::max(s.last, frame.time);
  ++s.frames;
  // Every name is compared, the loop not left at the match: the frames of
  // a busy port come in any order of types, and where such a loop ends is
  // a guess the machine often gets wrong.
  const std::uint64_t type = packedName(frame.frameType);
  FrameKind kind = FrameKind::Other;
  for (const PackedKind &k : packedKinds) kind = k.name == type ? k.kind : kind;
  ++s.byKind[static_cast<std::size_t>(kind)];
  const std::uint64_t protocol = packedName(frame.protocol);
  for (std::size_t i = 0; i < packedLayer3.size(); ++i)
    s.layer3 = static_cast<std::uint8_t>(s.layer3 | unsigned{packedLayer3[i] == protocol} << i);
  newest = heardAny ? std::max(newest, frame.time) : frame.time;
  heardAny = true;
}

void writeHeard(TableOut &out) {
  out.title("heard: %zu stations, %llu dropped to make room (room for %zu); newest report %s%s", table.size(),
            static_cast<unsigned long long>(table.dropped()), HeardCapacity,
            heardAny ? timeText(newest).data() : "none", heardAny ? " UTC" : "");
  out.line("%-9s %-4s %-9s %7s %6s %6s %6s %6s  %-19s  %-19s  %s", "NODE", "PORT", "CALL", "FRAMES", "I", "S", "U",
           "UI", "FIRST HEARD", "LAST HEARD", "L3");
  const std::size_t count = table.size();
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), listedBefore);
  for (std::size_t n = 0; n < count; ++n) {
    const HeardTable::Key &key = table.keyAt(order[n]);
    const Station &s = table.valueAt(order[n]);
    // The protocols seen, "NET/ROM,IP,ARP" at most, or "-".
    std::array<char, 16> layer3{};
    std::size_t used = 0;
    for (std::size_t i = 0; i < layer3Names.size(); ++i) {
      if ((s.layer3 >> i & 1U) == 0) continue;
      if (used > 0) layer3[used++] = ',';
      std::memcpy(layer3.data() + used, layer3Names[i].data(), layer3Names[i].size());
      used += layer3Names[i].size();
    }
    if (used == 0) layer3[used++] = '-';
    TableLine line;
    line.text(part(key, NodeAt), 9);
    line.text(part(key, PortAt), 4);
    line.text(part(key, CallAt), 9);
    line.number(s.frames, 7);
    for (std::size_t kind = 0; kind < ShownKinds; ++kind) line.number(s.byKind[kind], 6, kind + 1 < ShownKinds ? 1 : 2);
    line.time(s.first, 2);
    line.time(s.last, 2);
    line.text(layer3.data(), 0, 0);
    out.put(line);
  }
}

void resetHeard() {
  table.clear();
  newest = 0;
  heardAny = false;
}
