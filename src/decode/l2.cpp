// L2 trace reports: record type, selection, decoration, header and the AX.25
// frame summary, then the layer-3 decoder for the frame's protocol.
#include "decode/l2.h"

#include <array>
#include <ctime>
#include <span>

#include "core/settings.h"
#include "core/sink.h"
#include "core/trace_text.h"
#include "decode/fields.h"
#include "decode/ip.h"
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

bool differs(const FilterText &filter, const char *value) { return !sameIgnoringCase(filter.data(), value); }

// The top-level fields of a report.
struct Frame {
  Field<15> reportFrom{}, port{}, srce{}, dest{};
  Field<7> l2Type{};
  Field<4> dirn{}, isRF{};
  Field<7> ptcl{};
};

// The report is traced unless a selection rule drops it.
bool selected(const Frame &f) {
  if (equals(f.l2Type.data(), "UI") && !traceOn(TRACE_UI)) return false;
  if (isSet(ReportFilter) && differs(ReportFilter, f.reportFrom.data())) return false;
  if (PortFilter != 0 && PortFilter != decimalValue(f.port.data())) return false;
  if (isSet(TypeFilter) && differs(TypeFilter, f.l2Type.data())) return false;
  if (isSet(SrcFilter) && differs(SrcFilter, f.srce.data())) return false;
  if (isSet(DstFilter) && differs(DstFilter, f.dest.data())) return false;
  if (isSet(AllFilter) && differs(AllFilter, f.dest.data()) && differs(AllFilter, f.srce.data())) return false;
  if (isSet(ProtoFilter) && (f.ptcl[0] == '\0' || differs(ProtoFilter, f.ptcl.data()))) return false;
  return true;
}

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

void writeTimeStamp(TraceText &line, const char *text) {
  Field<20> time{};
  std::time_t seconds = json_getValue(text, "time", time) != nullptr
                            ? static_cast<std::time_t>(decimalValue(time.data()))
                            : std::time(nullptr);
  // The time of day in UTC, worked out directly: Unix time counts every day
  // as 86400 seconds, and the C library's full broken-down time costs more
  // than the rest of a short trace.
  constexpr std::time_t SecondsPerDay = 86400;
  const std::time_t ofDay = (seconds % SecondsPerDay + SecondsPerDay) % SecondsPerDay;
  line.addTwoDigits(static_cast<unsigned>(ofDay / 3600));
  line.addCharacter(':');
  line.addTwoDigits(static_cast<unsigned>(ofDay / 60 % 60));
  line.addCharacter(':');
  line.addTwoDigits(static_cast<unsigned>(ofDay % 60));
  line.addCharacter(' ');
}

// Optional fields of the frame summary, each written as prefix and value
// when the report has it.
constexpr std::array controlFields{OptionalField{"cr", 2, " "}, OptionalField{"pf", 2, " "},
                                   OptionalField{"rseq", 3, " R"}, OptionalField{"tseq", 3, " S"}};
constexpr std::array infoFields{OptionalField{"ilen", 10, " ilen="}, OptionalField{"pid", 10, " pid="}};

// The report's top-level fields are looked up together: the frame's, then
// the optional fields of its summary in the order they are written.
enum FrameKey : std::size_t { ReportFrom, Port, Srce, Dest, L2Type, Dirn, IsRF, Ptcl, Control };
constexpr std::size_t Info = Control + controlFields.size();
constexpr std::array<SearchKey, Info + infoFields.size()> frameKeyList = [] {
  std::array<SearchKey, Info + infoFields.size()> keys{"reportFrom", "port", "srce", "dest",
                                                       "l2Type",     "dirn", "isRF", "ptcl"};
  for (std::size_t i = 0; i < controlFields.size(); ++i) keys[Control + i] = controlFields[i].key;
  for (std::size_t i = 0; i < infoFields.size(); ++i) keys[Info + i] = infoFields[i].key;
  return keys;
}();
constexpr KeySet frameKeys = keySetOf<frameKeyList>();
static_assert(noneNeedsAKey(controlFields) && noneNeedsAKey(infoFields), "written by writeFoundFields");
using FrameValues = std::array<FoundValue, frameKeyList.size()>;

// A field of the frame straight from the report, as its copy in the Frame
// holds it.
template <std::size_t N>
std::size_t addFrameField(TraceText &line, const FoundValue &found, const std::array<char, N> &copy) {
  return addFoundValue(line, found, copy.size() - 1);
}

void writeHeader(TraceText &line, const Frame &f, const FrameValues &found) {
  if (traceOn(TRACE_HEADER)) {
    addFrameField(line, found[ReportFrom], f.reportFrom);
    line.add(" port ");
    addFrameField(line, found[Port], f.port);
    if (f.isRF[0] != '\0') line.add(f.isRF[0] == 't' ? " (RF)" : " (Non-RF)");
    if (f.dirn[0] != '\0') {
      line.addCharacter(' ');
      addFrameField(line, found[Dirn], f.dirn);
    }
    line.add(":\n  ");
  } else {
    addFrameField(line, found[ReportFrom], f.reportFrom);
    line.addCharacter('(');
    addFrameField(line, found[Port], f.port);
    line.addCharacter(')');
    line.addCharacter(f.dirn[0] != '\0' ? static_cast<char>(upperAscii(static_cast<unsigned char>(f.dirn[0]))) : ' ');
    line.addCharacter(' ');
  }
}

void writeFrameSummary(TraceText &line, const Frame &f, const FrameValues &found) {
  addFrameField(line, found[Srce], f.srce);
  line.addCharacter('>');
  addFrameField(line, found[Dest], f.dest);
  line.add(" <");
  addFrameField(line, found[L2Type], f.l2Type);
  writeFoundFields(line, controlFields, std::span(found).subspan<Control, controlFields.size()>());
  line.addCharacter('>');
  writeFoundFields(line, infoFields, std::span(found).subspan<Info, infoFields.size()>());
  if (f.ptcl[0] != '\0') {
    line.addCharacter(' ');
    addFrameField(line, found[Ptcl], f.ptcl);
  }
}

void writeData(const char *text) {
  Field<1023> info{};
  Field<8> icrc{};
  if (json_getValue(text, "info", info) != nullptr)
    uprintf(":%s%s", Margin, info.data());
  else if (json_getValue(text, "icrc", icrc) != nullptr)
    uprintf(" CRC=%s", icrc.data());
}

void writeLayer3(const char *text, const char *ptcl) {
  if (equals(ptcl, "NET/ROM"))
    trace_netrom(text);
  else if (equals(ptcl, "DATA"))
    writeData(text);
  else if (equals(ptcl, "IP"))
    trace_ip(text);
  else if (equals(ptcl, "ARP"))
    trace_arp(text);
}

}  // namespace

ReportOutcome process_json(const char *text) {
  Field<80> recordType{};
  if (json_getValue(text, "@type", recordType) == nullptr) {
    if (traceOn(TRACE_WARN)) writeScreenDirect("[missing '@type']\n");
    return ReportOutcome::NotATrace;
  }
  if (!equals(recordType.data(), "L2Trace")) return ReportOutcome::NotATrace;

  Frame f;
  // Replays of a whole network's traffic are usually cut down to one node.
  // Without warnings a report that lacks a mandatory field and one that the
  // node filter drops both end silently, so a report from another node is
  // dropped before the rest of its fields are looked up.
  if (!traceOn(TRACE_WARN) && isSet(ReportFilter) && json_getValue(text, "reportFrom", f.reportFrom) != nullptr &&
      differs(ReportFilter, f.reportFrom.data()))
    return ReportOutcome::FilteredOut;
  FrameValues found;
  json_findValues(text, frameKeys, found);
  const auto copy = [&](FrameKey key, auto &field) {
    return json_copyValue(found[key], field.data(), field.size() - 1) != nullptr;
  };
  if (!copy(ReportFrom, f.reportFrom) || !copy(Port, f.port) || !copy(Srce, f.srce) || !copy(Dest, f.dest) ||
      !copy(L2Type, f.l2Type)) {
    if (traceOn(TRACE_WARN)) writeScreenDirect("[Mandatory field missing]\n");
    return ReportOutcome::NotATrace;
  }
  copy(Dirn, f.dirn);
  copy(IsRF, f.isRF);
  copy(Ptcl, f.ptcl);

  if (!selected(f)) return ReportOutcome::FilteredOut;

  if (traceOn(TRACE_COLOUR)) writeColour(colourFor(f.isRF[0], f.dirn[0]));
  if (traceOn(TRACE_JSON)) writeRawReport(text);
  if (traceOn(TRACE_BLANK)) uprintf("\n");
  {
    // The time, header and frame summary: one piece, written before the
    // layer-3 decoder adds its own.
    TraceText line;
    if (traceOn(TRACE_TIME)) writeTimeStamp(line, text);
    writeHeader(line, f, found);
    writeFrameSummary(line, f, found);
    line.write();
  }
  writeLayer3(text, f.ptcl.data());
  uprintf("\n");
  return ReportOutcome::Traced;
}
