// L2 trace reports: record type, selection, decoration, header and the AX.25
// frame summary, then the layer-3 decoder for the frame's protocol.
#include "decode/l2.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "core/clock.h"
#include "core/settings.h"
#include "core/sink.h"
#include "core/trace_text.h"
#include "decode/fields.h"
#include "decode/filters.h"
#include "decode/ip.h"
#include "decode/l2_names.h"
#include "decode/netrom.h"
#include "decode/payload.h"
#include "decode/raw_report.h"
#include "fast_paths.h"
#include "report/ascii.h"
#include "report/json.h"
#include "report/number.h"
#include "tables/record.h"

namespace {

// Terminal colour by port kind ("isRF") and direction ("dirn"), from the
// palette chosen at start-up.
struct ColourRule {
  char isRF;  // first letter of "isRF"
  char dirn;  // first letter of "dirn"; 0 matches any other
  ColourRole role;
};
constexpr std::array colourRules{
    ColourRule{'t', 'r', RadioReceived}, ColourRule{'t', 's', RadioSent}, ColourRule{'t', '\0', RadioOther},
    ColourRule{'f', 'r', OtherReceived}, ColourRule{'f', 's', OtherSent}, ColourRule{'f', '\0', OtherOther},
};

const char *colourFor(char isRF, char dirn) {
  for (const ColourRule &rule : colourRules)
    if (rule.isRF == isRF && (rule.dirn == dirn || rule.dirn == '\0')) return Colours[rule.role].data();
  return Colours[UnknownPort].data();
}

#if ZELKTRACE_SIMD && defined(ZELKTRACE_NEON_STEP)
// 32-bit ARM: the raw report's blocks with NEON when the machine has it.
ZELKTRACE_NEON_STEP std::size_t showRawReportNeon(char *out, const char *text) {
  return showRawReportWith<simd::Neon>(out, text);
}
#endif

// The raw report as a piece of its own (see raw_report.h): copied in blocks
// into a buffer that is not cleared first, or, as the plain twin, a byte at
// a time into a cleared one and expanded with "%s".
void writeRawReport(const char *text) {
#if ZELKTRACE_SIMD
  if (fastPathsOn()) {
    static RawLine line;
#ifdef ZELKTRACE_NEON_STEP
    const std::size_t length =
        simd::neonInUse() ? showRawReportNeon(line.data(), text) : showRawReportWith<simd::Native>(line.data(), text);
#else
    const std::size_t length = showRawReportWith<simd::Native>(line.data(), text);
#endif
    line[length] = '\n';
    writeTrace(line.data(), length + 1);
    return;
  }
#endif
  RawLine shown{};
  shown[showRawReportByteWise(shown.data(), text)] = '\0';
  uprintf("%s\n", shown.data());
}

// The capacity of a copy of the report's time, which the number is read from.
constexpr std::size_t TimeCapacity = 20;

// The report's time, read in 64 bits so that it passes 2038, or the clock's
// when the report has none.
void writeTraceTime(TraceText &line, const FoundValue &time) {
  const Moment when = time.value != nullptr ? Moment{foundValueWideNumber(time, TimeCapacity), 0} : clockNow();
  TimeStampText stamp;
  // The time of day (the default) is short enough to go in as one block
  // whose end is found in it; the longer forms go in as one copy.
  if (const std::size_t length = writeTimeStamp(stamp, when); length < ShortText::Room)
    line.add(stamp.data(), stamp.size());
  else
    line.addText(stamp.data(), length);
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
constexpr std::size_t FrameFieldCapacity = 15;          // a call, a node or a port, and the largest capacity below
constexpr std::size_t KindCapacity = KindNameCapacity;  // the frame type and the layer-3 protocol
constexpr std::size_t FlagCapacity = 4;                 // the direction and the port kind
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

bool passes(const FilterList &filter, FilterKind kind, const FrameValues &found, FrameKey key) {
  const FrameField value = copied(found, key);
  return filterPasses(filter, kind, &value, 1);
}

bool is(const FrameValues &found, FrameKey key, const ValueName &name) {
  return foundValueIsName(found[key], frameCapacities[key], name);
}
char first(const FrameValues &found, FrameKey key) { return foundValueFirst(found[key], frameCapacities[key]); }

// The report is traced unless a selection rule drops it.
bool selected(const FrameValues &f) {
  if (is(f, L2Type, "UI") && !traceOn(TRACE_UI)) return false;
  if (filterSet(ReportFilter) && !passes(ReportFilter, FilterKind::Call, f, ReportFrom)) return false;
  if (filterSet(PortFilter) && !passes(PortFilter, FilterKind::Port, f, Port)) return false;
  if (DirectionFilter != '\0' && lowerAscii(static_cast<unsigned char>(first(f, Dirn))) != DirectionFilter)
    return false;
  if (filterSet(TypeFilter) && !passes(TypeFilter, FilterKind::FrameType, f, L2Type)) return false;
  if (filterSet(SrcFilter) && !passes(SrcFilter, FilterKind::Call, f, Srce)) return false;
  if (filterSet(DstFilter) && !passes(DstFilter, FilterKind::Call, f, Dest)) return false;
  if (filterSet(AllFilter)) {
    const std::array<FrameField, 2> ends{copied(f, Dest), copied(f, Srce)};
    if (!filterPasses(AllFilter, FilterKind::Call, ends.data(), ends.size())) return false;
  }
  // A frame that carries no protocol matches no protocol named.
  if (filterSet(ProtoFilter) && !passes(ProtoFilter, FilterKind::Name, f, Ptcl)) return false;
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
    constexpr ShortText InfoLead = ShortText(":") + Margin;
    if (PayloadText == TextMode::Line) {
      line.addCharacter(':');
      line.add(MarginText);
      addFoundValue(line, info, InfoCapacity);
    } else {
      writePayload(line, InfoLead, info, InfoCapacity);
    }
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

// The frame as the tables of --heard and --routes note it.
TableText tableText(const FrameValues &f, FrameKey key) {
  const ValueText value = json_valueText(f[key], frameCapacities[key]);
  return {value.text, value.length};
}
void noteForTables(const FrameValues &f) {
  HeardFrame frame{tableText(f, ReportFrom), tableText(f, Port), tableText(f, Srce), tableText(f, L2Type),
                   tableText(f, Ptcl)};
  frame.time = f[Time].value != nullptr ? foundValueWideNumber(f[Time], TimeCapacity) : clockNow().seconds;
  noteFrame(frame);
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
  // Nearly every report is an L2 trace report, whose fields are all wanted
  // (a report from another node under -r as well: only the whole table of
  // its keys tells one that lacks a mandatory field, counted as such, from
  // one that is filtered out): the record type is looked up with them. The
  // lookup writes every value, so the array is kept from report to report,
  // not cleared.
  static FrameValues found;
  json_findValues(text, frameKeys, found);
  if (!isL2Trace(found[RecordType])) return ReportOutcome::NotATrace;
  if (std::any_of(MandatoryKeys.begin(), MandatoryKeys.end(),
                  [](FrameKey mandatory) { return found[mandatory].value == nullptr; })) {
    if (traceOn(TRACE_WARN)) writeScreenDirect("[Mandatory field missing]\n");
    return ReportOutcome::NotATrace;
  }

  if (!selected(found)) return ReportOutcome::FilteredOut;
  if (keepingTables()) noteForTables(found);

  if (traceOn(TRACE_COLOUR)) writeColour(colourFor(first(found, IsRF), first(found, Dirn)));
  if (traceOn(TRACE_JSON)) writeRawReport(text);
  // The blank line, time, header, frame summary and what the layer-3
  // decoder adds: one piece (or a few, for a trace longer than a TraceText
  // holds).
  TraceText line;
  if (traceOn(TRACE_BLANK)) line.addCharacter('\n');
  if (traceOn(TRACE_TIME)) writeTraceTime(line, found[Time]);
  writeHeader(line, found);
  writeFrameSummary(line, found);
  writeLayer3(line, text, found);
  line.addCharacter('\n');
  line.write();
  if (keepingTables()) writeRouteChanges();
  return ReportOutcome::Traced;
}
