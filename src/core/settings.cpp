// Settings record: the load-time defaults of every setting.
#include "core/settings.h"

#include <cstring>

namespace {

// Each array starts zeroed and holds one byte more than strncpy may copy, 41 against 40, so even a
// sequence cut at the capacity keeps its terminating zero.
std::array<ColourSequence, ColourRoleCount> darkColours() {
  std::array<ColourSequence, ColourRoleCount> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    std::strncpy(colours[i].data(), DarkPalette[i], ColourSequenceCapacity);
  return colours;
}

}  // namespace

const char VERSION[] = "1.0";

std::int32_t DisplayWidth = DefaultDisplayWidth;
// 0x07FF sets the eleven low bits, TRACE_UI to TRACE_BLANK; TRACE_HEADER and the bits above it
// start off.
std::int32_t TraceFlags = TRACE_DEFAULT;
FilterList PortFilter{};
FilterList ReportFilter{};
FilterList SrcFilter{};
FilterList DstFilter{};
FilterList AllFilter{};
FilterList ProtoFilter{};
FilterList TypeFilter{};
char DirectionFilter = '\0';
TextMode PayloadText = TextMode::Line;
std::array<ColourSequence, ColourRoleCount> Colours = darkColours();
const char *CaptureFile = "";
std::int64_t TraceLimit = 0;
bool ShowStats = false;
TimeForm TimeStampForm = TimeForm::Hms;
bool LocalTime = false;
RotateKind Rotation = RotateKind::None;
std::uint64_t RotateBytes = 0;
std::uint32_t KeepFiles = 0;
const char *SavedReportsFile = "";
std::uint32_t TableFlags = 0;
std::int32_t TablesEvery = 0;
const char *HeardFile = "";
const char *RoutesFile = "";
// Must point at a string, never be null: liveInput() reads its first character unchecked, as it
// does with MqttUrl.
const char *UdpListen = "";
std::int64_t UdpBufferBytes = DefaultUdpBufferBytes;
std::array<SenderNetwork, AllowedSenderCapacity> AllowedSenders{};
std::size_t AllowedSenderCount = 0;
const char *MqttUrl = "";
const char *MqttId = "";
const char *MqttCaFile = "";
const char *MqttPasswordFile = "";

// Repeats the initialisers above by hand, so a new setting or changed default has to be entered in
// both places.
void resetSettings() {
  DisplayWidth = DefaultDisplayWidth;
  TraceFlags = TRACE_DEFAULT;
  // Assigning a fresh list also clears `count` and `dropped`.
  for (FilterList *filter : {&PortFilter, &ReportFilter, &SrcFilter, &DstFilter, &AllFilter, &ProtoFilter, &TypeFilter})
    *filter = FilterList{};
  DirectionFilter = '\0';
  PayloadText = TextMode::Line;
  Colours = darkColours();
  CaptureFile = "";
  TraceLimit = 0;
  ShowStats = false;
  TimeStampForm = TimeForm::Hms;
  LocalTime = false;
  Rotation = RotateKind::None;
  RotateBytes = 0;
  KeepFiles = 0;
  SavedReportsFile = "";
  TableFlags = 0;
  TablesEvery = 0;
  HeardFile = "";
  RoutesFile = "";
  UdpListen = "";
  UdpBufferBytes = DefaultUdpBufferBytes;
  // Old entries stay in AllowedSenders; only those below the count are valid.
  AllowedSenderCount = 0;
  MqttUrl = MqttId = MqttCaFile = MqttPasswordFile = "";
}
