// Settings record: the load-time defaults of every setting.
#include "core/settings.h"

const char VERSION[] = "1.0";

std::int32_t DisplayWidth = DefaultDisplayWidth;
std::int32_t TraceFlags = TRACE_DEFAULT;
std::int32_t PortFilter = 0;
FilterText ReportFilter{};
FilterText SrcFilter{};
FilterText DstFilter{};
FilterText AllFilter{};
FilterText ProtoFilter{};
FilterText TypeFilter{};
const char *CaptureFile = "";
std::int64_t TraceLimit = 0;
bool ShowStats = false;
const char *UdpListen = "";
std::int64_t UdpBufferBytes = DefaultUdpBufferBytes;
std::array<SenderNetwork, AllowedSenderCapacity> AllowedSenders{};
std::size_t AllowedSenderCount = 0;
const char *MqttUrl = "";
const char *MqttId = "";
const char *MqttCaFile = "";
const char *MqttPasswordFile = "";

void resetSettings() {
  DisplayWidth = DefaultDisplayWidth;
  TraceFlags = TRACE_DEFAULT;
  PortFilter = 0;
  for (FilterText *filter : {&ReportFilter, &SrcFilter, &DstFilter, &AllFilter, &ProtoFilter, &TypeFilter})
    filter->fill('\0');
  CaptureFile = "";
  TraceLimit = 0;
  ShowStats = false;
  UdpListen = "";
  UdpBufferBytes = DefaultUdpBufferBytes;
  AllowedSenderCount = 0;
  MqttUrl = MqttId = MqttCaFile = MqttPasswordFile = "";
}
