// L2 trace reports: record type, selection, decoration, header and the AX.25
// frame summary, then the layer-3 decoder for the frame's protocol.
#include "decode/l2.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <span>

#include "core/settings.h"
#include "core/sink.h"
#include "core/trace_text.h"
#include "decode/fields.h"
#include "decode/ip.h"
#include "decode/l2_names.h"
#include "decode/netrom.h"
#include "report/ascii.h"
#include "report/json.h"
#include "report/number.h"

namespace {

// Terminal colour by port kind ("isRF") and direction ("dirn"): radio ports
// in bright green/red/yellow, other ports in softer 24-bit tones and blue.
struct ColourRule {
  char isRF;  // first letter of "isRF"
  char dirn;  // first letter of "dirn"; 0 matches any other
  const char *sequence;
};
constexpr std::array colourRules{
    ColourRule{'t', 'r', "\033[92m"},
    ColourRule{'t', 's', "\033[91m"},
    ColourRule{'t', '\0', "\033[93m"},
    ColourRule{'f', 'r', "\033[38;2;50;255;150m"},
    ColourRule{'f', 's', "\033[38;2;255;150;150m"},
    ColourRule{'f', '\0', "\033[94m"},
};

const char *colourFor(char isRF, char dirn) {
  for (const ColourRule &rule : colourRules)
    if (rule.isRF == isRF && (rule.dirn == dirn || rule.dirn == '\0')) return rule.sequence;
  return PlainColour;
}

bool isSet(const FilterText &filter) { return filter[0] != '\0'; }

// The raw report, with control bytes other than TAB, LF and CRLF shown as
// '.' so that a hostile report cannot drive the terminal; a CR on its own
// would let the report paint over a line already shown.
void writeRawReport(const char *text) {
  std::array<char, ReportCapacity> shown{};
  std::size_t i = 0;
  for (; text[i] != '\0' && i < shown.size() - 1; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool lineEnd = c == '\n' || (c == '\r' && text[i + 1] == '\n');
    const bool control = (c < 0x20 && c != '\t' && !lineEnd) || c == 0x7F;
    shown[i] = control ? '.' : static_cast<char>(c);
  }
  shown[i] = '\0';
  uprintf("%s\n", shown.data());
}

// The capacity of a copy of the report's time, which the number is read from.
constexpr std::size_t TimeCapacity = 20;
// The time of day as shown, "hh:mm:ss ", with its terminator and the room
// that lets it be read as one block.
constexpr std::size_t StampRoom = 16;
// Each number of hours, minutes or seconds as two digits.
constexpr std::size_t ClockNumbers = 60;
constexpr std::array<std::array<char, 2>, ClockNumbers> TwoDigits = [] {
  std::array<std::array<char, 2>, ClockNumbers> digits{};
  for (std::size_t n = 0; n < digits.size(); ++n)
    digits[n] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  return digits;
}();

void writeTimeStamp(TraceText &line, const FoundValue &time) {
  std::time_t seconds =
      time.value != nullptr ? static_cast<std::time_t>(foundValueNumber(time, TimeCapacity)) : std::time(nullptr);
  // The time of day in UTC, worked out directly: Unix time counts every day
  // as 86400 seconds, and the C library's full broken-down time costs more
  // than the rest of a short trace.
  constexpr std::time_t SecondsPerDay = 86400;
  std::time_t sinceMidnight = seconds % SecondsPerDay;
  if (sinceMidnight < 0) sinceMidnight += SecondsPerDay;  // before 1970
  const auto ofDay = static_cast<unsigned>(sinceMidnight);
  // "hh:mm:ss " is put together whole and added as one block, its end
  // found in the block that holds it.
  const std::array<unsigned, 3> parts{ofDay / 3600, ofDay / 60 % 60, ofDay % 60};
  std::array<char, StampRoom> stamp{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::memcpy(&stamp[3 * i], TwoDigits[parts[i]].data(), 2);
    stamp[3 * i + 2] = i + 1 < parts.size() ? ':' : ' ';
  }
  line.add(stamp.data(), stamp.size());
}

// Optional fields of the frame summary, each written as prefix and value
// when the report has it.
constexpr std::array controlFields{OptionalField{"cr", 2, " "}, OptionalField{"pf", 2, " "},
                                   OptionalField{"rseq", 3, " R"}, OptionalField{"tseq", 3, " S"}};
constexpr std::array infoFields{OptionalField{"ilen", 10, " ilen="}, OptionalField{"pid", 10, " pid="}};

// The report's top-level fields are looked up together: the frame's, then
// the optional fields of its summary in the order they are written, then
// the time, then the record type. The frame's fields are used where they
// stand in the report; each counts up to its capacity, as a copy of it would
// hold it.
enum FrameKey : std::size_t { ReportFrom, Port, Srce, Dest, L2Type, Dirn, IsRF, Ptcl, Control };
constexpr std::size_t FrameFieldCapacity = 15;  // a call, a node or a port, and the largest capacity below
constexpr std::size_t KindCapacity = 7;         // the frame type and the layer-3 protocol
constexpr std::size_t FlagCapacity = 4;         // the direction and the port kind
constexpr std::array<std::size_t, Control> frameCapacities{FrameFieldCapacity, FrameFieldCapacity, FrameFieldCapacity,
                                                           FrameFieldCapacity, KindCapacity,       FlagCapacity,
                                                           FlagCapacity,       KindCapacity};
// A name longer than its field's capacity never matches its copy: a -T that
// names the frame type, or the protocol's decoder, would never be reached.
static_assert(longestName(FrameTypes) <= KindCapacity, "a frame type is longer than l2Type's KindCapacity: raise it");
static_assert(longestName(Layer3Protocols) <= KindCapacity,
              "a layer-3 protocol is longer than ptcl's KindCapacity: raise it, or its decoder is never called");
constexpr std::size_t Info = Control + controlFields.size();
// The report's time, for the time stamp, and its record type, which tells
// an L2 trace report from any other.
constexpr std::size_t Time = Info + infoFields.size();
constexpr std::size_t RecordType = Time + 1;
constexpr auto frameKeyList =
    joinedKeys(std::array<SearchKey, Control>{"reportFrom", "port", "srce", "dest", "l2Type", "dirn", "isRF", "ptcl"},
               keysOf(controlFields), keysOf(infoFields), std::array<SearchKey, 2>{"time", "@type"});
static_assert(frameKeyList.size() == RecordType + 1 && frameKeyList[Time].length == 4);
constexpr KeySet frameKeys = keySetOf<frameKeyList>();
static_assert(noneNeedsAKey(controlFields) && noneNeedsAKey(infoFields), "written by writeFoundFields");
using FrameValues = std::array<FoundValue, frameKeyList.size()>;

// A frame field as its copy holds it, for the filters.
using FrameField = Field<FrameFieldCapacity>;
FrameField copied(const FrameValues &found, FrameKey key) {
  FrameField value{};
  json_copyValue(found[key], value.data(), frameCapacities[key]);
  return value;
}

bool differs(const FilterText &filter, const char *value) { return !sameIgnoringCase(filter.data(), value); }
bool differs(const FilterText &filter, const FrameValues &found, FrameKey key) {
  return differs(filter, copied(found, key).data());
}

bool is(const FrameValues &found, FrameKey key, const ValueName &name) {
  return foundValueIsName(found[key], frameCapacities[key], name);
}
char first(const FrameValues &found, FrameKey key) { return foundValueFirst(found[key], frameCapacities[key]); }

// The report is traced unless a selection rule drops it.
bool selected(const FrameValues &f) {
  if (is(f, L2Type, "UI") && !traceOn(TRACE_UI)) return false;
  if (isSet(ReportFilter) && differs(ReportFilter, f, ReportFrom)) return false;
  if (PortFilter != 0 && PortFilter != decimalValue(copied(f, Port).data())) return false;
  if (isSet(TypeFilter) && differs(TypeFilter, f, L2Type)) return false;
  if (isSet(SrcFilter) && differs(SrcFilter, f, Srce)) return false;
  if (isSet(DstFilter) && differs(DstFilter, f, Dest)) return false;
  if (isSet(AllFilter) && differs(AllFilter, f, Dest) && differs(AllFilter, f, Srce)) return false;
  if (isSet(ProtoFilter) && (first(f, Ptcl) == '\0' || differs(ProtoFilter, f, Ptcl))) return false;
  return true;
}

// A field of the frame, straight from the report.
std::size_t addFrameField(TraceText &line, const FrameValues &found, FrameKey key) {
  return addFoundValue(line, found[key], frameCapacities[key]);
}

void writeHeader(TraceText &line, const FrameValues &f) {
  const char dirn = first(f, Dirn);
  if (traceOn(TRACE_HEADER)) {
    addFrameField(line, f, ReportFrom);
    line.add(" port ");
    addFrameField(line, f, Port);
    if (const char isRF = first(f, IsRF); isRF != '\0') line.add(isRF == 't' ? " (RF)" : " (Non-RF)");
    if (dirn != '\0') {
      line.addCharacter(' ');
      addFrameField(line, f, Dirn);
    }
    line.add(":\n  ");
  } else {
    addFrameField(line, f, ReportFrom);
    line.addCharacter('(');
    addFrameField(line, f, Port);
    line.addCharacter(')');
    line.addCharacter(dirn != '\0' ? static_cast<char>(upperAscii(static_cast<unsigned char>(dirn))) : ' ');
    line.addCharacter(' ');
  }
}

void writeFrameSummary(TraceText &line, const FrameValues &f) {
  addFrameField(line, f, Srce);
  line.addCharacter('>');
  addFrameField(line, f, Dest);
  line.add(" <");
  addFrameField(line, f, L2Type);
  writeFoundFields(line, controlFields, std::span(f).subspan<Control, controlFields.size()>());
  line.addCharacter('>');
  writeFoundFields(line, infoFields, std::span(f).subspan<Info, infoFields.size()>());
  if (first(f, Ptcl) != '\0') {
    line.addCharacter(' ');
    addFrameField(line, f, Ptcl);
  }
}

constexpr std::size_t InfoCapacity = 1023;
constexpr std::size_t CrcCapacity = 8;

// A DATA frame's text on a line of its own, or its checksum when the
// report leaves the text out.
void writeData(TraceText &line, const char *text) {
  if (const FoundValue info = json_findValue(text, "info"); info.value != nullptr) {
    line.addCharacter(':');
    line.add(MarginText);
    addFoundValue(line, info, InfoCapacity);
  } else if (const FoundValue icrc = json_findValue(text, "icrc"); icrc.value != nullptr) {
    line.add(" CRC=");
    addFoundValue(line, icrc, CrcCapacity);
  }
}

// The protocol's decoder, by the name in ptcl; nothing for another name.
void writeLayer3(TraceText &line, const char *text, const FrameValues &f) {
  std::size_t named = 0;
  while (named < Layer3Protocols.size() && !is(f, Ptcl, Layer3Protocols[named])) ++named;
  switch (static_cast<Layer3>(named)) {
    case Layer3::NetRom:
      trace_netrom(line, text);
      break;
    case Layer3::Ip:
      trace_ip(line, text);
      break;
    case Layer3::Arp:
      trace_arp(line, text);
      break;
    case Layer3::Data:
      writeData(line, text);
      break;
    case Layer3::Count:
      break;
  }
}

// The fields without which a report is no trace.
constexpr std::array MandatoryKeys{ReportFrom, Port, Srce, Dest, L2Type};

// The record type counts up to this many characters.
constexpr std::size_t RecordTypeCapacity = 80;

// Whether the record type found is an L2 trace report's; a report without
// one is said to lack it.
bool isL2Trace(const FoundValue &recordType) {
  if (recordType.value == nullptr) {
    if (traceOn(TRACE_WARN)) writeScreenDirect("[missing '@type']\n");
    return false;
  }
  return foundValueIsName(recordType, RecordTypeCapacity, "L2Trace");
}

}  // namespace

ReportOutcome process_json(const char *text) {
  // Replays of a whole network's traffic are usually cut down to one node.
  // Without warnings a report that lacks a mandatory field and one that the
  // node filter drops both end silently, so a report from another node is
  // dropped before the rest of its fields are looked up.
  if (!traceOn(TRACE_WARN) && isSet(ReportFilter)) {
    if (!isL2Trace(json_findValue(text, "@type"))) return ReportOutcome::NotATrace;
    if (FrameField reportFrom{};
        json_getValue(text, "reportFrom", reportFrom.data(), frameCapacities[ReportFrom]) != nullptr &&
        differs(ReportFilter, reportFrom.data()))
      return ReportOutcome::FilteredOut;
  }
  // Otherwise nearly every report is an L2 trace report, whose fields are
  // all wanted: the record type is looked up with them. The lookup writes
  // every value, so the array is kept from report to report, not cleared.
  static FrameValues found;
  json_findValues(text, frameKeys, found);
  if (!isL2Trace(found[RecordType])) return ReportOutcome::NotATrace;
  if (std::any_of(MandatoryKeys.begin(), MandatoryKeys.end(),
                  [](FrameKey mandatory) { return found[mandatory].value == nullptr; })) {
    if (traceOn(TRACE_WARN)) writeScreenDirect("[Mandatory field missing]\n");
    return ReportOutcome::NotATrace;
  }

  if (!selected(found)) return ReportOutcome::FilteredOut;

  if (traceOn(TRACE_COLOUR)) writeColour(colourFor(first(found, IsRF), first(found, Dirn)));
  if (traceOn(TRACE_JSON)) writeRawReport(text);
  // The blank line, time, header, frame summary and what the layer-3
  // decoder adds: one piece (or a few, for a trace longer than a TraceText
  // holds).
  TraceText line;
  if (traceOn(TRACE_BLANK)) line.addCharacter('\n');
  if (traceOn(TRACE_TIME)) writeTimeStamp(line, found[Time]);
  writeHeader(line, found);
  writeFrameSummary(line, found);
  writeLayer3(line, text, found);
  line.addCharacter('\n');
  line.write();
  return ReportOutcome::Traced;
}
