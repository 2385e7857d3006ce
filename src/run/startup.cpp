// Start-up: the banner, the colour choice, the notes on the options read,
// the capture file and the status lines.
#include "run/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/record.h"
#include "core/settings.h"
#include "core/sink.h"
#include "core/stop.h"
#include "decode/filters.h"
#include "decode/l2_names.h"
#include "report/ascii.h"
#include "run/live.h"
#include "run/mqtt.h"
#include "run/option_table.h"
#include "run/options.h"
#include "run/palette.h"
#include "run/record_options.h"
#include "tables/tables.h"

namespace {

// A non-empty NO_COLOR asks every program for no colour.
bool noColourAsked() {
  const char *noColour = std::getenv("NO_COLOR");
  return noColour != nullptr && noColour[0] != '\0';
}

// Colour stays on by default, as it always was. -c turns it off wherever it
// stands; otherwise the last --colour decides, and without one a non-empty
// NO_COLOR turns it off. auto colours a terminal that can show colour,
// unless NO_COLOR asks for none: only --colour=always (or --colour) is an
// order that overrides it.
void decideColour(ColourWhen when) {
  if (!traceOn(TRACE_COLOUR)) return;
  bool on = true;
  switch (when) {
    case ColourWhen::Unsaid:
      on = !noColourAsked();
      break;
    case ColourWhen::Always:
      break;
    case ColourWhen::Auto: {
      const char *term = std::getenv("TERM");
      on = !noColourAsked() && isatty(STDOUT_FILENO) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
      break;
    }
    case ColourWhen::Never:
      on = false;
      break;
  }
  if (!on) TraceFlags &= ~TRACE_COLOUR;
  // Each colour of the palette chosen may be set by hand, as GREP_COLORS
  // sets grep's.
  if (const char *colours = std::getenv("ZELKTRACE_COLOURS"); colours != nullptr && traceOn(TRACE_COLOUR))
    applyColourList(colours);
}

template <std::size_t Size>
bool known(const FilterText &filter, const std::array<ValueName, Size> &names) {
  for (const ValueName &name : names)
    if (sameIgnoringCase(filter.data(), name.text)) return true;
  return false;
}

template <std::size_t Size>
void sayUnknownName(const char *what, const char *option, const FilterText &filter,
                    const std::array<ValueName, Size> &names) {
  NameList list{};
  for (const ValueName &name : names) list.add("", name.text);
  say("%s '%s' matches no %s; the known ones are %s", option, filter.data(), what, list.text());
}

// Notes, on standard error, on choices that leave the screen empty. They
// change nothing: the run goes on as asked.
void noteEmptyChoices() {
  // Each item of a list on its own: a list may hold one misspelt name among
  // good ones.
  for (std::size_t i = 0; i < TypeFilter.count; ++i)
    if (const FilterText &item = TypeFilter.items[i].text; !isKnownFrameType(item.data()))
      sayUnknownName("AX.25 frame type", "-T", item, FrameTypes);
  // A report may carry any ptcl text, and -P matches it as it stands: a
  // name is worth a note only when no decoder has it, or no ptcl can match.
  for (std::size_t i = 0; i < ProtoFilter.count; ++i) {
    const FilterText &item = ProtoFilter.items[i].text;
    if (std::strlen(item.data()) > KindNameCapacity) {
      say("-P '%s' never matches: a report's ptcl is read to %zu characters", item.data(), KindNameCapacity);
    } else if (!known(item, Layer3Protocols)) {
      NameList list{};
      for (const ValueName &name : Layer3Protocols) list.add("", name.text);
      say("-P '%s' names no protocol zelktrace decodes (%s): only a ptcl of that text matches it", item.data(),
          list.text());
    }
  }
  if (traceOn(TRACE_QUIET) && CaptureFile[0] == '\0') say("-q without -o: the traces are written nowhere");
  if (Rotation != RotateKind::None && CaptureFile[0] == '\0' && SavedReportsFile[0] == '\0')
    say("--rotate without -o or --save-reports: there is no file to rotate");
}

// --save-reports: opened as the capture is, under the same rules, and never
// the capture file itself (two writers at their own pace would mangle it).
bool openSavedReports() {
  const char *reason = "";
  int fd = openRecord(RecordKind::Reports, SavedReportsFile, reason);
  struct stat saved {};
  struct stat capture {};
  if (fd >= 0 && capturing() && fstat(fd, &saved) == 0 && stat(recordName(RecordKind::Capture), &capture) == 0 &&
      saved.st_dev == capture.st_dev && saved.st_ino == capture.st_ino && !S_ISCHR(saved.st_mode)) {
    close(fd);
    fd = -1;
    reason = "it is the capture file";
  }
  if (fd < 0) {
    writeScreenDirect("Can't open saved reports file '");
    writeScreenDirect(SavedReportsFile);
    writeScreenDirect("'\n");
    reportFailure("can't open saved reports file", SavedReportsFile, reason);
    return false;
  }
  useSavedReports(fd, recordName(RecordKind::Reports));
  writeScreenDirect("Saving reports to file '");
  writeScreenDirect(recordName(RecordKind::Reports));
  writeScreenDirect("'\n");
  return true;
}

// A live input's options that cannot work, said before anything is written:
// the run ends with status 1. Companions without their input are noted.
bool liveOptionsUsable() {
  if (UdpListen[0] != '\0' && MqttUrl[0] != '\0') {
    say("--udp and --mqtt: one live input at a time; %s", TryHelp);
    return false;
  }
  if (MqttUrl[0] != '\0' && !mqttBuiltIn()) {
    reportFailure("--mqtt", nullptr, "this build of zelktrace has no MQTT (it was built without libmosquitto-dev)");
    return false;
  }
  if (AllowedSenderCount > 0 && UdpListen[0] == '\0') say("--udp-allow without --udp: it has nothing to restrict");
  if (MqttUrl[0] == '\0' && (MqttId[0] != '\0' || MqttCaFile[0] != '\0' || MqttPasswordFile[0] != '\0'))
    say("--mqtt-id, --mqtt-ca and --mqtt-password-file are for --mqtt, which is not given");
  return true;
}

}  // namespace

std::optional<int> startup(int argc, char **argv) {
  // The options are read before the banner is written, so that --version
  // can print its one line alone, and a value that cannot be used ends the
  // run before anything is written. Nothing reaches the screen before the
  // banner all the same: the option messages go to standard error. The
  // banner goes to the screen only, even under -q, as it did when it was
  // written before any option had set quiet or opened a capture file.
  Said said;
  const Reading reading = readOptions(argc, argv, said);
  if (reading == Reading::Invalid) return 1;
  if (reading == Reading::Run && (!liveOptionsUsable() || !recordOptionsUsable())) return 1;
  if (reading == Reading::Version) {
    writeScreenDirect("zelktrace ");
    writeScreenDirect(VERSION);
    writeScreenDirect("\n");
    return 0;
  }
  writeScreenDirect("\n\"zelktrace\" JSON to AX25 Trace Decoder for ZELK\n");
  writeScreenDirect("Version ");
  writeScreenDirect(VERSION);
  writeScreenDirect(", Copyright (C) 2026 the zelktrace developers\n\n");
  if (argc <= 1) writeScreenDirect("Use 'zelktrace -h' to display help, Ctrl-C exits\n\n");
  if (reading == Reading::Help) {
    // The banner first: a help text longer than the C library's buffer is
    // written in part before the end of the run.
    flushOutputs();
    showHelp();
    return 0;
  }
  decideColour(said.colour);
  noteEmptyChoices();

  if (CaptureFile[0] != '\0') {
    // Both lines go to the screen only; the reason for a refusal goes to
    // standard error, so that it is seen when the screen is thrown away.
    const char *reason = "";
    const int fd = openRecord(RecordKind::Capture, CaptureFile, reason);
    if (fd < 0 && stopSignal() != 0) {
      flushOutputs();
      endByStopSignal();
    }
    if (fd < 0) {
      writeScreenDirect("Can't open capture file '");
      writeScreenDirect(CaptureFile);
      writeScreenDirect("'\n");
      reportFailure("can't open capture file", CaptureFile, reason);
      return 255;
    }
    // Under -q the capture may be standard output's own file, where the
    // screen's lines (the banner, the next one) would land on the traces.
    if (isStandardOutputsFile(fd)) dropScreen();
    useCapture(fd, recordName(RecordKind::Capture));
    writeScreenDirect("Capturing traces to file '");
    writeScreenDirect(recordName(RecordKind::Capture));
    writeScreenDirect("'\n");
  }

  if (SavedReportsFile[0] != '\0' && !openSavedReports()) return 255;

  if (!startTableFiles()) return 1;
  writeStatusLines();
  writeTableStatusLines();
  captureBegun();
  if (liveInput() && !openLiveInput()) return 1;
  // Someone who named a file and is left looking at a silent terminal is
  // told where the reports are awaited, after everything else start-up shows.
  if (said.wordIgnored && !liveInput() && isatty(STDIN_FILENO) == 1) {
    flushOutputs();
    say("reading reports from the terminal; Ctrl-D ends them");
  }
  return std::nullopt;
}
