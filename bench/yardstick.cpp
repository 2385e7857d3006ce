// yardstick: a report stream read strictly with simdjson's On-Demand API,
// writing what zelktrace -c writes for the L2 line and the NODES routes, so
// that the benchmark can give zelktrace's speed as a ratio to it.
//
//   yardstick < reports.json > trace.txt
//   yardstick --implementation    (the simdjson kernels in use, then exit)
//
// It is a benchmark tool only: zelktrace never links simdjson. It is built,
// like zelktrace, without -march flags, as a distribution would build it:
// simdjson then picks its structural indexer at run time (stage 1, SIMD)
// and runs the On-Demand front end as compiled.
//
// What it does, so that the ratio is a fair one:
//   - reads standard input in blocks of ChunkSize bytes, as zelktrace reads
//     in blocks and keeps its memory flat; each block's reports, concatenated
//     JSON objects, go through iterate_many on one thread (simdjson would
//     otherwise index the next block on a second core), and an incomplete
//     last report is carried over to the next block;
//   - is strict: the whole input is checked as UTF-8 and for its structure,
//     and every value it reads is checked as it is read (strings unescaped,
//     numbers parsed). A malformed report ends the run with an error, where
//     zelktrace would skip it; the benchmark's mixes are well formed;
//   - visits every top-level field of every report and keeps the first
//     occurrence of each key the L2 line and the NODES routes need (found by
//     one hash and one comparison); the values of other keys are skipped
//     without being read;
//   - for each "L2Trace" report that has the five mandatory fields, writes
//     the blank line, the time stamp ("HH:MM:SS " from "time", in UTC), the
//     tag "reportFrom(port)D ", and the frame summary "srce>dest <l2Type cr
//     pf Rrseq Stseq> ilen=N pid=N ptcl", as zelktrace -c does; for a NODES
//     broadcast, the heading with "fromAlias" and one line per route with
//     its call, alias, neighbour and quality; then the newline;
//   - collects its output in a block that goes out with one write() per
//     BlockSize bytes.
// What it does not do, and zelktrace does:
//   - decode anything past the L2 line but the NODES routes: NET/ROM
//     headers, transport, L3RTT, INP3, IP, ARP and data reports get their L2
//     line only (on the routing mix NET/ROM information is about 45% of the
//     reports and INP3 10%), so zelktrace writes more for the same input;
//   - the selection filters, colour, the header layout, warnings;
//   - the field reader's rules: keys found anywhere in the report, nested
//     ones too, a value cut to its key's capacity, a key missing from one
//     route taken from a later one; here keys are the object's own and a
//     value is used whole;
//   - keeping control bytes of a value out of the trace.
// So on the generated streams its output matches zelktrace -c's first trace
// line (less the info text or " CRC=" that a DATA frame adds to it) and the
// NODES routes, but not byte for byte in general.
#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

using namespace simdjson;

#define YARDSTICK_NAME(x) #x
#define YARDSTICK_NAME_OF(x) YARDSTICK_NAME(x)
constexpr const char *OnDemandKernel = YARDSTICK_NAME_OF(SIMDJSON_BUILTIN_IMPLEMENTATION);

[[noreturn]] void fail(const char *what, const char *reason) {
  std::fprintf(stderr, "yardstick: %s: %s\n", what, reason);
  std::exit(1);
}

// ---------------------------------------------------------------------------
// Output: traces are appended to a block that goes out in one write once it
// holds BlockSize bytes. A value is used whole, however long, so an append
// that would not fit writes the block out first.
constexpr std::size_t BlockSize = 1 << 16;
constexpr std::size_t RouteRoom = 16384;  // the routes of the longest report, and more
constexpr std::size_t TraceRoom = RouteRoom + 4096;

void writeAll(const char *data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = write(STDOUT_FILENO, data + done, length - done);
    if (n <= 0) fail("write", "standard output");
    done += static_cast<std::size_t>(n);
  }
}

struct Output {
  std::array<char, BlockSize + TraceRoom> block;
  std::size_t length = 0;

  void text(std::string_view s) {
    if (s.size() > block.size() - length) {
      flush();
      if (s.size() > block.size()) return writeAll(s.data(), s.size());
    }
    std::memcpy(block.data() + length, s.data(), s.size());
    length += s.size();
  }
  void byte(char c) {
    if (length == block.size()) flush();
    block[length++] = c;
  }
  void flush() {
    writeAll(block.data(), length);
    length = 0;
  }
  // After each trace: a full block goes out.
  void endTrace() {
    if (length >= BlockSize) flush();
  }
};
Output out;

// ---------------------------------------------------------------------------
// The keys read from a report, found by a small perfect hash of the key's
// length and its first, second and last bytes.
enum Slot : std::uint8_t {
  Type,
  ReportFrom,
  Port,
  Srce,
  Dest,
  L2Type,
  Dirn,
  IsRF,
  Ptcl,
  Time,
  Cr,
  Pf,
  Rseq,
  Tseq,
  Ilen,
  Pid,
  L3Type,
  RoutingType,
  FromAlias,
  Nodes,
  SlotCount,
  NoSlot = SlotCount
};
constexpr std::array<std::string_view, SlotCount> keyNames{
    "@type", "reportFrom", "port", "srce", "dest", "l2Type", "dirn",   "isRF", "ptcl",      "time",
    "cr",    "pf",         "rseq", "tseq", "ilen", "pid",    "l3Type", "type", "fromAlias", "nodes",
};

constexpr std::size_t HashSize = 64;
constexpr std::size_t keyHash(std::string_view key) {
  const auto at = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(key[i])); };
  return (key.size() * 4 + at(0) + at(1) + at(key.size() - 1)) % HashSize;
}
constexpr std::array<Slot, HashSize> makeKeyTable() {
  std::array<Slot, HashSize> table{};
  for (Slot &slot : table) slot = NoSlot;
  for (std::size_t i = 0; i < keyNames.size(); ++i) table[keyHash(keyNames[i])] = static_cast<Slot>(i);
  return table;
}
constexpr std::array<Slot, HashSize> keyTable = makeKeyTable();
constexpr bool hashIsPerfect() {
  for (std::size_t i = 0; i < keyNames.size(); ++i)
    if (keyTable[keyHash(keyNames[i])] != i) return false;
  return true;
}
static_assert(hashIsPerfect(), "two keys share a hash: change keyHash");

Slot slotOf(std::string_view key) {
  if (key.size() < 2) return NoSlot;
  const Slot slot = keyTable[keyHash(key)];
  return slot != NoSlot && keyNames[slot] == key ? slot : NoSlot;
}

// A value as text: a string as unescaped, a number as written, true or
// false. Unescaped strings live in the parser's buffer until the next
// report; number text lives in `digits`.
constexpr std::size_t DigitsSize = 24;
struct Value {
  std::string_view text;
  std::array<char, DigitsSize> digits;
  bool found;
};
using Values = std::array<Value, SlotCount>;

void check(error_code error, const char *what) {
  if (error != SUCCESS) fail(what, error_message(error));
}

// Reads `v` as text into `into`; false when it is an object, array or null,
// which no key here takes.
bool readText(ondemand::value v, Value &into) {
  ondemand::json_type type;
  check(v.type().get(type), "value");
  switch (type) {
    case ondemand::json_type::string:
      check(v.get_string().get(into.text), "string");
      return true;
    case ondemand::json_type::number: {
      std::int64_t n;
      if (v.get_int64().get(n) == SUCCESS) {
        const auto end = std::to_chars(into.digits.data(), into.digits.data() + into.digits.size(), n).ptr;
        into.text = std::string_view(into.digits.data(), static_cast<std::size_t>(end - into.digits.data()));
        return true;
      }
      double d;
      check(v.get_double().get(d), "number");
      std::string_view raw = v.raw_json_token();
      while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t'))
        raw.remove_suffix(1);
      into.text = raw;
      return true;
    }
    case ondemand::json_type::boolean: {
      bool b;
      check(v.get_bool().get(b), "boolean");
      into.text = b ? "true" : "false";
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// NODES routes, formatted as the array is walked: the array may stand
// before the keys that say the report is a NODES broadcast.
struct Routes {
  std::array<char, RouteRoom> text;
  std::size_t length;
  bool found;

  void append(std::string_view s) {
    const std::size_t n = std::min(s.size(), text.size() - length);
    std::memcpy(text.data() + length, s.data(), n);
    length += n;
  }
};
Routes routes;

enum RouteKey : std::uint8_t { RouteCall, RouteAlias, RouteVia, RouteQual, RouteKeyCount };
constexpr std::array<std::string_view, RouteKeyCount> routeKeyNames{"call", "alias", "via", "qual"};
constexpr std::array<std::string_view, RouteKeyCount> routeKeyLabels{"\n    ", ":", " via ", " qlty="};

void readRoutes(ondemand::array nodes) {
  routes.found = true;
  for (auto element : nodes) {
    ondemand::object route;
    if (element.get_object().get(route) != SUCCESS) continue;
    std::array<Value, RouteKeyCount> fields;
    for (Value &each : fields) each.found = false;
    for (auto field : route) {
      std::string_view key;
      check(field.unescaped_key().get(key), "key");
      for (std::size_t i = 0; i < routeKeyNames.size(); ++i) {
        if (key == routeKeyNames[i]) {
          if (!fields[i].found) fields[i].found = readText(field.value(), fields[i]);
          break;
        }
      }
    }
    for (std::size_t i = 0; i < routeKeyNames.size(); ++i) {
      if (!fields[i].found) continue;
      routes.append(routeKeyLabels[i]);
      routes.append(fields[i].text);
    }
  }
}

// ---------------------------------------------------------------------------
// One report.

// "HH:MM:SS " of a time in seconds since the Unix epoch, in UTC.
void timeStamp(const Value &time) {
  std::int64_t seconds = 0;
  if (time.found) {
    std::from_chars(time.text.data(), time.text.data() + time.text.size(), seconds);
  } else {
    seconds = static_cast<std::int64_t>(::time(nullptr));
  }
  constexpr std::int64_t Day = 86400;
  const std::int64_t ofDay = (seconds % Day + Day) % Day;
  const std::array<std::int64_t, 3> parts{ofDay / 3600, ofDay / 60 % 60, ofDay % 60};
  constexpr std::array<char, 3> after{':', ':', ' '};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out.byte(static_cast<char>('0' + parts[i] / 10));
    out.byte(static_cast<char>('0' + parts[i] % 10));
    out.byte(after[i]);
  }
}

// " label value" when the key was found.
void optional(const Value &value, std::string_view label) {
  if (!value.found) return;
  out.text(label);
  out.text(value.text);
}

void traceReport(ondemand::document_reference doc) {
  Values values;
  for (Value &each : values) each.found = false;
  routes.length = 0;
  routes.found = false;

  ondemand::object report;
  check(doc.get_object().get(report), "report");
  for (auto field : report) {
    std::string_view key;
    check(field.unescaped_key().get(key), "key");
    const Slot slot = slotOf(key);
    if (slot == NoSlot || values[slot].found) continue;
    if (slot == Nodes) {
      ondemand::array nodes;
      if (field.value().get_array().get(nodes) == SUCCESS) {
        readRoutes(nodes);
        values[slot].found = true;
      }
      continue;
    }
    values[slot].found = readText(field.value(), values[slot]);
  }

  if (!values[Type].found || values[Type].text != "L2Trace") return;
  for (const Slot mandatory : {ReportFrom, Port, Srce, Dest, L2Type})
    if (!values[mandatory].found) return;

  out.byte('\n');
  timeStamp(values[Time]);
  // The tag: reportFrom(port)D, D the direction's first letter in upper case.
  out.text(values[ReportFrom].text);
  out.byte('(');
  out.text(values[Port].text);
  out.byte(')');
  const std::string_view dirn = values[Dirn].found ? values[Dirn].text : std::string_view();
  const unsigned char first = dirn.empty() ? ' ' : static_cast<unsigned char>(dirn[0]);
  out.byte(static_cast<char>(first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first));
  out.byte(' ');
  // The frame summary.
  out.text(values[Srce].text);
  out.byte('>');
  out.text(values[Dest].text);
  out.text(" <");
  out.text(values[L2Type].text);
  optional(values[Cr], " ");
  optional(values[Pf], " ");
  optional(values[Rseq], " R");
  optional(values[Tseq], " S");
  out.byte('>');
  optional(values[Ilen], " ilen=");
  optional(values[Pid], " pid=");
  if (values[Ptcl].found && !values[Ptcl].text.empty()) optional(values[Ptcl], " ");

  if (values[Ptcl].found && values[Ptcl].text == "NET/ROM" && values[L3Type].found &&
      values[L3Type].text == "Routing info" && values[RoutingType].found && values[RoutingType].text == "NODES" &&
      values[FromAlias].found) {
    out.text("\n    NODES Broadcast from ");
    out.text(values[FromAlias].text);
    out.byte(':');
    if (routes.found) out.text(std::string_view(routes.text.data(), routes.length));
  }
  out.byte('\n');
  out.endTrace();
}

// ---------------------------------------------------------------------------
// The stream: blocks of standard input, each one's complete reports parsed
// as one batch, the incomplete tail carried over.
constexpr std::size_t ChunkSize = 1 << 20;  // far more than the longest report
std::array<char, ChunkSize + SIMDJSON_PADDING> input;

// Fills `input` from `length` on; false at the end of input.
bool fill(std::size_t &length) {
  const std::size_t before = length;
  while (length < ChunkSize) {
    const ssize_t n = read(STDIN_FILENO, input.data() + length, ChunkSize - length);
    if (n < 0) fail("read", std::strerror(errno));
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  return length > before;
}

bool onlySpace(std::string_view s) {
  for (const char c : s)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return false;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--implementation") {
    // The On-Demand front end is compiled into this program for the
    // processor the compiler was told of; the indexer is chosen now.
    std::printf("simdjson %s: On-Demand %s, stage 1 %s\n", YARDSTICK_NAME_OF(SIMDJSON_VERSION), OnDemandKernel,
                get_active_implementation()->name().c_str());
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: yardstick [--implementation] < reports > trace\n");
    return 2;
  }
  ondemand::parser parser;
#ifdef SIMDJSON_THREADS_ENABLED
  parser.threaded = false;  // one core, as zelktrace uses
#endif
  std::size_t length = 0;
  while (fill(length)) {
    ondemand::document_stream stream;
    check(parser.iterate_many(input.data(), length, ChunkSize).get(stream), "reports");
    for (auto doc : stream) {
      check(doc.error(), "report");
      traceReport(doc.value_unsafe());
    }
    const std::size_t tail = stream.truncated_bytes();
    if (tail == length && length == ChunkSize) fail("reports", "a report longer than the read block");
    std::memmove(input.data(), input.data() + length - tail, tail);
    length = tail;
  }
  if (!onlySpace(std::string_view(input.data(), length))) fail("reports", "the last report is incomplete");
  out.flush();
  return 0;
}
