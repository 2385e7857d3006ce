// Settings record: the load-time defaults of every setting.
#include "core/settings.h"

#include "core/clock.h"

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
TimeForm TimeStampForm = TimeForm::Hms;
bool LocalTime = false;
RotateKind Rotation = RotateKind::None;
std::uint64_t RotateBytes = 0;
std::uint32_t KeepFiles = 0;
const char *SavedReportsFile = "";

void resetSettings() {
  DisplayWidth = DefaultDisplayWidth;
  TraceFlags = TRACE_DEFAULT;
  PortFilter = 0;
  for (FilterText *filter : {&ReportFilter, &SrcFilter, &DstFilter, &AllFilter, &ProtoFilter, &TypeFilter})
    filter->fill('\0');
  CaptureFile = "";
  TraceLimit = 0;
  ShowStats = false;
  TimeStampForm = TimeForm::Hms;
  LocalTime = false;
  Rotation = RotateKind::None;
  RotateBytes = 0;
  KeepFiles = 0;
  SavedReportsFile = "";
  resetTimeStamps();
}
