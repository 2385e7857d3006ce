// Start-up: the banner, the options (one table gives the getopt letters, the
// help lines and the status lines), the capture file and the status lines.
#include "run/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "core/sink.h"
#include "report/number.h"

namespace {

// What an option does with the settings record.
enum class Action {
  Clear,    // clears `flag`
  Set,      // sets `flag`
  Filter,   // copies its argument into `filter`
  Port,     // its argument's number becomes the port filter
  Width,    // its argument's number becomes the display width
  Capture,  // its argument names the capture file
  Help,     // shows the help text and ends the run
};

struct Option {
  char letter;
  const char *argument;     // the argument's word in the help text; nullptr for none
  const char *description;  // the help text's description
  Action action;
  std::int32_t flag = 0;
  FilterText *filter = nullptr;
  // The start-up status line: for a switch, the whole line, written when the
  // switch is in the state the option puts it in; for a filter or the port,
  // the text around the value, written when it is set. nullptr for none.
  const char *statusBefore = nullptr;
  const char *statusAfter = "";
};

// In the order of the help text.
constexpr std::array options{
    Option{'3', nullptr, "Don't trace NetRom layer 3 or above", Action::Clear, TRACE_NETROM, nullptr,
           "Not decoding NetRom Layer 3 or above\n"},
    Option{'4', nullptr, "Don't trace NetRom layer 4 or above", Action::Clear, TRACE_L4, nullptr,
           "Not decoding NetRom Layer 4 or above\n"},
    Option{'a', "callsign", "Show ALL frames to or from <callsign>", Action::Filter, 0, &AllFilter,
           "Showing frames to/from L2 call '", "' only\n"},
    Option{'c', nullptr, "Don't colourise the traces", Action::Clear, TRACE_COLOUR},
    Option{'C', nullptr, "Include colour information in capture file", Action::Set, TRACE_CAPCOLOUR},
    Option{'f', "callsign", "Show only frames addressed FROM <callsign>", Action::Filter, 0, &SrcFilter,
           "Showing frames with L2 source call '", "' only\n"},
    Option{'h', nullptr, "Show this message and exit", Action::Help},
    Option{'H', nullptr, "Show header on separate line to trace", Action::Set, TRACE_HEADER},
    Option{'i', nullptr, "Don't trace contents of INP3 routing unicasts", Action::Clear, TRACE_INP3, nullptr,
           "Not decoding INP3 unicasts\n"},
    Option{'j', nullptr, "Show the raw JSON before each trace", Action::Set, TRACE_JSON, nullptr,
           "Including JSON data\n"},
    Option{'k', nullptr, "Don't show L3RTT info field", Action::Clear, TRACE_L3RTT, nullptr,
           "Not showing L3RTT frame contents\n"},
    Option{'l', nullptr, "Suppress blank line between traces", Action::Clear, TRACE_BLANK},
    Option{'n', nullptr, "Don't trace contents of NetRom nodes broadcasts", Action::Clear, TRACE_NODES, nullptr,
           "Not decoding NODES broadcasts\n"},
    Option{'o', "file", "Output trace to <file>", Action::Capture},
    Option{'p', "portnum", "Show reports only from <portnum>", Action::Port, 0, nullptr,
           "Showing frames to/from port (", ") only\n"},
    Option{'P', "protocol", "Show only frames with this L3 protocol", Action::Filter, 0, &ProtoFilter,
           "Showing frames with L3 protocol '", "' only\n"},
    Option{'q', nullptr, "No display when capturing to file (quiet)", Action::Set, TRACE_QUIET},
    Option{'r', "callsign", "Show reports only from <callsign>", Action::Filter, 0, &ReportFilter,
           "Showing reports from node '", "' only\n"},
    Option{'s', nullptr, "Suppress time stamp", Action::Clear, TRACE_TIME, nullptr, "Time stamp disabled\n"},
    Option{'t', "callsign", "Show only frames addressed TO <callsign>", Action::Filter, 0, &DstFilter,
           "Showing frames with L2 destination call '", "' only\n"},
    Option{'T', "frametype", "Show only this AX25 frametype, e.g. \"-T UI\"", Action::Filter, 0, &TypeFilter,
           "Showing '", "' frames only\n"},
    Option{'u', nullptr, "Don't display UI frames", Action::Clear, TRACE_UI, nullptr, "Not showing UI frames\n"},
    Option{'w', "width", "Display width (default 80 cols)", Action::Width},
    Option{'W', nullptr, "Enable warnings of missing/bad JSON fields", Action::Set, TRACE_WARN},
};

// The order in which the status lines are written: the filters, then the
// switches.
constexpr std::array statusOrder{'r', 'p', 'f', 't', 'a', 'T', 'P', 'u', 'n', 'i', '3', '4', 'k', 'j', 's'};

// The getopt letters: a ':' after each letter that takes an argument. The
// leading '-' makes getopt hand back every word that is not an option (as
// option 1) instead of stopping there, so such words are ignored wherever
// they stand.
constexpr std::size_t OptionLettersSize = 1 + 2 * options.size() + 1;
constexpr std::array<char, OptionLettersSize> OptionLetters = [] {
  std::array<char, OptionLettersSize> letters{};
  std::size_t at = 0;
  letters[at++] = '-';
  for (const Option &option : options) {
    letters[at++] = option.letter;
    if (option.argument != nullptr) letters[at++] = ':';
  }
  letters[at] = '\0';
  return letters;
}();

constexpr const Option *findOption(int letter) {
  for (const Option &option : options)
    if (option.letter == letter) return &option;
  return nullptr;
}

static_assert([] {
  for (const char letter : statusOrder)
    if (findOption(letter) == nullptr || findOption(letter)->statusBefore == nullptr) return false;
  return true;
}(), "every status line belongs to an option that has one");

// Room for "-x <" the longest argument word and ">".
constexpr std::size_t HelpFieldCapacity = 32;

void showHelp() {
  std::fputs("Usage: zelktrace [options]\n\n", stdout);
  std::fputs("Options:\n\n", stdout);
  for (const Option &option : options) {
    std::array<char, HelpFieldCapacity> field{};
    if (option.argument != nullptr)
      std::snprintf(field.data(), field.size(), "-%c <%s>", option.letter, option.argument);
    else
      std::snprintf(field.data(), field.size(), "-%c", option.letter);
    std::printf("   %-16s%s\n", field.data(), option.description);
  }
  std::fputs("\n", stdout);
}

void copyFilter(FilterText &filter, const char *argument) {
  std::size_t i = 0;
  for (; argument[i] != '\0' && i < FilterCapacity; ++i) filter[i] = argument[i];
  filter[i] = '\0';
}

// Returns false when -h has been handled and the run must end.
bool readOptions(int argc, char **argv) {
  for (int letter; (letter = getopt(argc, argv, OptionLetters.data())) != -1;) {
    // Anything else is a word that is not an option, or one getopt has
    // already diagnosed.
    const Option *option = findOption(letter);
    if (option == nullptr) continue;
    switch (option->action) {
      case Action::Clear:
        TraceFlags &= ~option->flag;
        break;
      case Action::Set:
        TraceFlags |= option->flag;
        break;
      case Action::Filter:
        copyFilter(*option->filter, optarg);
        break;
      case Action::Port:
        PortFilter = decimalValue(optarg);
        break;
      case Action::Width:
        DisplayWidth = decimalValue(optarg);
        break;
      case Action::Capture:
        CaptureFile = optarg;  // used exactly as given, never cut
        break;
      case Action::Help:
        showHelp();
        return false;
    }
  }
  return true;
}

void writeStatusLine(const Option &option) {
  switch (option.action) {
    case Action::Clear:
      if (!traceOn(option.flag)) uprintf("%s", option.statusBefore);
      break;
    case Action::Set:
      if (traceOn(option.flag)) uprintf("%s", option.statusBefore);
      break;
    case Action::Filter:
      if ((*option.filter)[0] != '\0') uprintf("%s%s%s", option.statusBefore, option.filter->data(), option.statusAfter);
      break;
    case Action::Port:
      if (PortFilter != 0) uprintf("%s%d%s", option.statusBefore, PortFilter, option.statusAfter);
      break;
    case Action::Width:
    case Action::Capture:
    case Action::Help:
      break;
  }
}

// Opens the capture file: emptied as by "w", but in append mode, so that
// when someone else truncates it (log rotation by copy and truncate) the next
// write lands at the new end instead of leaving a hole of zero bytes. A
// capture that is the file standard input reads is refused before anything
// is emptied: the run would destroy its own input. Terminals and other
// character devices may be read and written at once. Returns -1 with the
// reason in `reason` on failure.
int openCapture(const char *path, const char *&reason) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat file {};
  struct stat input {};
  if (fstat(fd, &file) == 0 && fstat(STDIN_FILENO, &input) == 0 && file.st_dev == input.st_dev &&
      file.st_ino == input.st_ino && !S_ISCHR(file.st_mode)) {
    close(fd);
    reason = "it is the standard input";
    return -1;
  }
  if (S_ISREG(file.st_mode) && ftruncate(fd, 0) != 0) {
    reason = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<int> startup(int argc, char **argv) {
  uprintf("\n\"zelktrace\" JSON to AX25 Trace Decoder for ZELK\n");
  uprintf("Version %s, Copyright (C) 2026 the zelktrace developers\n\n", VERSION);
  if (argc <= 1) uprintf("Use 'zelktrace -h' to display help, Ctrl-C exits\n\n");

  if (!readOptions(argc, argv)) return 0;

  if (CaptureFile[0] != '\0') {
    // Both lines go to the screen only; the reason for a refusal goes to
    // standard error, so that it is seen when the screen is thrown away.
    const char *reason = "";
    const int fd = openCapture(CaptureFile, reason);
    if (fd < 0) {
      writeScreenDirect("Can't open capture file '");
      writeScreenDirect(CaptureFile);
      writeScreenDirect("'\n");
      reportFailure("can't open capture file", CaptureFile, reason);
      return 255;
    }
    useCapture(fd, CaptureFile);
    writeScreenDirect("Capturing traces to file '");
    writeScreenDirect(CaptureFile);
    writeScreenDirect("'\n");
    // The capture must outlive the screen: when the reader of standard
    // output goes away, writes to it fail instead of ending the run.
    std::signal(SIGPIPE, SIG_IGN);
  }

  for (const char letter : statusOrder) writeStatusLine(*findOption(letter));
  return std::nullopt;
}
