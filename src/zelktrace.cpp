// zelktrace: reads ZELK JSON trace reports on standard input and writes one
// readable AX.25 monitor trace per report. Run control lives here: settings,
// the output sink, start-up from the command line and the report stream loop.
#include "zelktrace.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <optional>

#include "decode/l2.h"
#include "report/number.h"

// ---------------------------------------------------------------------------
// Settings record and its load-time defaults.

const char VERSION[] = "1.0";
const char Margin[] = "\n    ";

std::int32_t DisplayWidth = 80;
std::int32_t TraceFlags = TRACE_DEFAULT;
std::int32_t PortFilter = 0;
FilterText ReportFilter{};
FilterText SrcFilter{};
FilterText DstFilter{};
FilterText AllFilter{};
FilterText ProtoFilter{};
FilterText TypeFilter{};
const char *CaptureFile = "";
std::FILE *FpCapture = nullptr;

namespace {

// Set once standard output has failed (its reader went away while a capture
// file keeps the run going): the screen is no longer written.
bool screenGone = false;

void writeScreen(const char *text, std::size_t length) {
  if (screenGone) return;
  fwrite_unlocked(text, 1, length, stdout);
  if (ferror_unlocked(stdout)) screenGone = true;
}

}  // namespace

int uprintf(const char *format, ...) {
  std::array<char, SinkCapacity> piece;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(piece.data(), piece.size(), format, args);
  va_end(args);

  if (length >= 0 && static_cast<std::size_t>(length) < piece.size()) {
    if (FpCapture != nullptr) {
      std::fwrite(piece.data(), 1, static_cast<std::size_t>(length), FpCapture);
      std::fflush(FpCapture);
    }
    if (!traceOn(TRACE_QUIET)) writeScreen(piece.data(), static_cast<std::size_t>(length));
  } else if (length >= 0) {
    // Longer than the piece buffer: expand straight into each stream so that
    // nothing is lost.
    if (FpCapture != nullptr) {
      va_list toCapture;
      va_copy(toCapture, again);
      std::vfprintf(FpCapture, format, toCapture);
      va_end(toCapture);
      std::fflush(FpCapture);
    }
    if (!traceOn(TRACE_QUIET) && !screenGone) {
      std::vfprintf(stdout, format, again);
      if (std::ferror(stdout)) screenGone = true;
    }
  }
  va_end(again);
  return length;
}

// ---------------------------------------------------------------------------
// Start-up: banner, options, capture file, status lines.

namespace {

struct HelpLine {
  const char *field;
  const char *description;
};
constexpr std::array helpLines{
    HelpLine{"-3", "Don't trace NetRom layer 3 or above"},
    HelpLine{"-4", "Don't trace NetRom layer 4 or above"},
    HelpLine{"-a <callsign>", "Show ALL frames to or from <callsign>"},
    HelpLine{"-c", "Don't colourise the traces"},
    HelpLine{"-C", "Include colour information in capture file"},
    HelpLine{"-f <callsign>", "Show only frames addressed FROM <callsign>"},
    HelpLine{"-h", "Show this message and exit"},
    HelpLine{"-H", "Show header on separate line to trace"},
    HelpLine{"-i", "Don't trace contents of INP3 routing unicasts"},
    HelpLine{"-j", "Show the raw JSON before each trace"},
    HelpLine{"-k", "Don't show L3RTT info field"},
    HelpLine{"-l", "Suppress blank line between traces"},
    HelpLine{"-n", "Don't trace contents of NetRom nodes broadcasts"},
    HelpLine{"-o <file>", "Output trace to <file>"},
    HelpLine{"-p <portnum>", "Show reports only from <portnum>"},
    HelpLine{"-P <protocol>", "Show only frames with this L3 protocol"},
    HelpLine{"-q", "No display when capturing to file (quiet)"},
    HelpLine{"-r <callsign>", "Show reports only from <callsign>"},
    HelpLine{"-s", "Suppress time stamp"},
    HelpLine{"-t <callsign>", "Show only frames addressed TO <callsign>"},
    HelpLine{"-T <frametype>", "Show only this AX25 frametype, e.g. \"-T UI\""},
    HelpLine{"-u", "Don't display UI frames"},
    HelpLine{"-w <width>", "Display width (default 80 cols)"},
    HelpLine{"-W", "Enable warnings of missing/bad JSON fields"},
};

void showHelp() {
  std::fputs("Usage: zelktrace [options]\n\n", stdout);
  std::fputs("Options:\n\n", stdout);
  for (const HelpLine &line : helpLines) std::printf("   %-16s%s\n", line.field, line.description);
  std::fputs("\n", stdout);
}

// Options that only set or clear a switch.
struct SwitchOption {
  char letter;
  std::int32_t flag;
  bool sets;
};
constexpr std::array switchOptions{
    SwitchOption{'3', TRACE_NETROM, false}, SwitchOption{'4', TRACE_L4, false},
    SwitchOption{'c', TRACE_COLOUR, false}, SwitchOption{'C', TRACE_CAPCOLOUR, true},
    SwitchOption{'H', TRACE_HEADER, true},  SwitchOption{'i', TRACE_INP3, false},
    SwitchOption{'j', TRACE_JSON, true},    SwitchOption{'k', TRACE_L3RTT, false},
    SwitchOption{'l', TRACE_BLANK, false},  SwitchOption{'n', TRACE_NODES, false},
    SwitchOption{'q', TRACE_QUIET, true},   SwitchOption{'s', TRACE_TIME, false},
    SwitchOption{'u', TRACE_UI, false},     SwitchOption{'W', TRACE_WARN, true},
};

// Options that copy their argument into a filter.
struct FilterOption {
  char letter;
  FilterText *filter;
};
constexpr std::array filterOptions{
    FilterOption{'a', &AllFilter}, FilterOption{'f', &SrcFilter},   FilterOption{'P', &ProtoFilter},
    FilterOption{'r', &ReportFilter}, FilterOption{'t', &DstFilter}, FilterOption{'T', &TypeFilter},
};

// The leading '-' makes getopt hand back every word that is not an option
// (as option 1) instead of stopping there, so such words are ignored
// wherever they stand.
constexpr const char OptionLetters[] = "-34a:cCf:hHijklno:p:P:qr:st:T:uw:W";

void copyFilter(FilterText &filter, const char *argument) {
  std::size_t i = 0;
  for (; argument[i] != '\0' && i < FilterCapacity; ++i) filter[i] = argument[i];
  filter[i] = '\0';
}

// Returns false when -h has been handled and the run must end.
bool readOptions(int argc, char **argv) {
  for (int option; (option = getopt(argc, argv, OptionLetters)) != -1;) {
    bool handled = false;
    for (const SwitchOption &s : switchOptions) {
      if (s.letter != option) continue;
      TraceFlags = s.sets ? (TraceFlags | s.flag) : (TraceFlags & ~s.flag);
      handled = true;
    }
    for (const FilterOption &f : filterOptions) {
      if (f.letter != option) continue;
      copyFilter(*f.filter, optarg);
      handled = true;
    }
    if (handled) continue;
    switch (option) {
      case 'h':
        showHelp();
        return false;
      case 'o':
        CaptureFile = optarg;  // used exactly as given, never cut
        break;
      case 'p':
        PortFilter = decimalValue(optarg);
        break;
      case 'w':
        DisplayWidth = decimalValue(optarg);
        break;
      default:  // a word that is not an option, or one getopt has diagnosed
        break;
    }
  }
  return true;
}

// One start-up status line: shown for a set filter, a port filter, or a
// switch in the state named.
struct StatusLine {
  enum Kind { Filter, Port, SwitchClear, SwitchSet } kind;
  const FilterText *filter;
  std::int32_t flag;
  const char *before;  // text before the value (the whole line for switches)
  const char *after;   // text after the value
};
constexpr std::array statusLines{
    StatusLine{StatusLine::Filter, &ReportFilter, 0, "Showing reports from node '", "' only\n"},
    StatusLine{StatusLine::Port, nullptr, 0, "Showing frames to/from port (", ") only\n"},
    StatusLine{StatusLine::Filter, &SrcFilter, 0, "Showing frames with L2 source call '", "' only\n"},
    StatusLine{StatusLine::Filter, &DstFilter, 0, "Showing frames with L2 destination call '", "' only\n"},
    StatusLine{StatusLine::Filter, &AllFilter, 0, "Showing frames to/from L2 call '", "' only\n"},
    StatusLine{StatusLine::Filter, &TypeFilter, 0, "Showing '", "' frames only\n"},
    StatusLine{StatusLine::Filter, &ProtoFilter, 0, "Showing frames with L3 protocol '", "' only\n"},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_UI, "Not showing UI frames\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_NODES, "Not decoding NODES broadcasts\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_INP3, "Not decoding INP3 unicasts\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_NETROM, "Not decoding NetRom Layer 3 or above\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_L4, "Not decoding NetRom Layer 4 or above\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_L3RTT, "Not showing L3RTT frame contents\n", ""},
    StatusLine{StatusLine::SwitchSet, nullptr, TRACE_JSON, "Including JSON data\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_TIME, "Time stamp disabled\n", ""},
};

void writeStatusLines() {
  for (const StatusLine &line : statusLines) {
    switch (line.kind) {
      case StatusLine::Filter:
        if ((*line.filter)[0] != '\0') uprintf("%s%s%s", line.before, line.filter->data(), line.after);
        break;
      case StatusLine::Port:
        if (PortFilter != 0) uprintf("%s%d%s", line.before, PortFilter, line.after);
        break;
      case StatusLine::SwitchClear:
        if (!traceOn(line.flag)) uprintf("%s", line.before);
        break;
      case StatusLine::SwitchSet:
        if (traceOn(line.flag)) uprintf("%s", line.before);
        break;
    }
  }
}

// Standard output is fully buffered and flushed whenever the input falls
// idle, so a busy stream costs few writes and a quiet one shows each trace
// at once, even through a pipe.
constexpr std::size_t ScreenBufferSize = 1 << 16;
std::array<char, ScreenBufferSize> screenBuffer;

}  // namespace

std::optional<int> startup(int argc, char **argv) {
  std::setvbuf(stdout, screenBuffer.data(), _IOFBF, screenBuffer.size());

  uprintf("\n\"zelktrace\" JSON to AX25 Trace Decoder for ZELK\n");
  uprintf("Version %s, Copyright (C) 2026 the zelktrace developers\n\n", VERSION);
  if (argc <= 1) uprintf("Use 'zelktrace -h' to display help, Ctrl-C exits\n\n");

  if (!readOptions(argc, argv)) return 0;

  if (CaptureFile[0] != '\0') {
    FpCapture = std::fopen(CaptureFile, "w");
    if (FpCapture == nullptr) {
      std::printf("Can't open capture file '%s'\n", CaptureFile);
      return 255;
    }
    std::printf("Capturing traces to file '%s'\n", CaptureFile);
    // The capture must outlive the screen: when the reader of standard
    // output goes away, writes to it fail instead of ending the run.
    std::signal(SIGPIPE, SIG_IGN);
  }

  writeStatusLines();
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Report stream loop.

void feedReports(ReportAssembler &r, const unsigned char *data, std::size_t size) {
  for (std::size_t i = 0; i < size;) {
    switch (pushByte(r, data[i])) {
      case Framing::More:
        ++i;
        break;
      case Framing::Report:
        ++i;
        process_json(r.text.data());
        break;
      case Framing::TooLong:  // the same byte is read again, between reports
        if (traceOn(TRACE_WARN)) std::fputs("[report too long]\n", stdout);
        break;
    }
  }
}

namespace {

constexpr std::size_t InputBlockSize = 1 << 16;

bool inputReady() {
  pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
  return poll(&input, 1, 0) > 0;
}

}  // namespace

void runReportStream() {
  static ReportAssembler assembler;
  static std::array<unsigned char, InputBlockSize> block;
  for (;;) {
    // About to wait for input: let what has been traced so far be seen.
    if (!inputReady()) std::fflush(stdout);
    const ssize_t got = read(STDIN_FILENO, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of input; a read error counts as one
    feedReports(assembler, block.data(), static_cast<std::size_t>(got));
  }
  std::fflush(stdout);
  if (FpCapture != nullptr) {
    std::fclose(FpCapture);
    FpCapture = nullptr;
  }
}

#ifndef ZELKTRACE_LIBRARY
int main(int argc, char **argv) {
  if (const std::optional<int> status = startup(argc, argv)) return *status;
  runReportStream();
  return 0;
}
#endif
