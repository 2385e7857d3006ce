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

// What reading the options asks for.
enum class Reading {
  Run,      // go on with the run
  Help,     // -h or --help: the help text, then the end of the run
  Version,  // --version: the version, then the end of the run
};

// The two conventional long options, recognised only as whole words where an
// option word may stand: every other word that begins with "--" goes to
// getopt as before (the lone "--" ends the options).
Reading longOption(const char *word) {
  if (std::strcmp(word, "--help") == 0) return Reading::Help;
  if (std::strcmp(word, "--version") == 0) return Reading::Version;
  return Reading::Run;
}

// A word getopt does not take as an option or an option's argument is
// ignored, but said so once: reports never come from a file named here.
// Quiet when opterr is off, like getopt's own diagnostics.
void ignoreWord(const char *word) {
  if (opterr != 0) std::fprintf(stderr, "zelktrace: ignoring '%s': reports are read on standard input\n", word);
}

Reading readOptions(int argc, char **argv) {
  // getopt moves optind past a word once it has finished with it; while it
  // is still inside a group of letters ("-cl") optind stays put. A word
  // starts afresh exactly when the last call moved optind on.
  bool freshWord = true;
  for (;;) {
    if (freshWord && optind < argc)
      if (const Reading reading = longOption(argv[optind]); reading != Reading::Run) return reading;
    const int before = optind;
    const int letter = getopt(argc, argv, OptionLetters.data());
    if (letter == -1) break;
    freshWord = optind != before;
    if (letter == 1) {
      ignoreWord(optarg);
      continue;
    }
    // Anything else is an option getopt has already diagnosed.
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
        return Reading::Help;
    }
  }
  // The words after "--".
  for (int i = optind; i < argc; ++i) ignoreWord(argv[i]);
  return Reading::Run;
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

// True when `file` is what descriptor `fd` has open, and not a terminal or
// other character device: those keep no bytes that two users could spoil.
bool isOpenAs(const struct stat &file, int fd) {
  struct stat open {};
  return fstat(fd, &open) == 0 && file.st_dev == open.st_dev && file.st_ino == open.st_ino && !S_ISCHR(file.st_mode);
}

// Opens the capture file: emptied as by "w", but in append mode, so that
// when someone else truncates it (log rotation by copy and truncate) the next
// write lands at the new end instead of leaving a hole of zero bytes. Refused
// before anything is emptied: a capture that is the file standard input
// reads (the run would destroy its own input), and, unless the screen is
// quiet, one that is the file standard output writes (two writers of the
// same traces, each at its own pace, would mangle it). Terminals and other
// character devices may be read and written at once, and named as the
// capture while they are the screen (the traces then show twice, as asked).
// Returns -1 with the reason in `reason` on failure.
int openCapture(const char *path, const char *&reason) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat file {};
  if (fstat(fd, &file) == 0 && isOpenAs(file, STDIN_FILENO)) {
    close(fd);
    reason = "it is the standard input";
    return -1;
  }
  if (!traceOn(TRACE_QUIET) && isOpenAs(file, STDOUT_FILENO)) {
    close(fd);
    reason = "it is the standard output";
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
  // The options are read before the banner is written, so that --version
  // can print its one line alone. Nothing reaches the screen before the
  // banner all the same: getopt's diagnostics go to standard error. The
  // banner goes to the screen only, even under -q, as it did when it was
  // written before any option had set quiet or opened a capture file.
  const Reading reading = readOptions(argc, argv);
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
    showHelp();
    return 0;
  }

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
    // Under -q the capture may be standard output's own file, where the
    // screen's lines (the banner, the next one) would land on the traces.
    if (struct stat file {}; fstat(fd, &file) == 0 && isOpenAs(file, STDOUT_FILENO)) dropScreen();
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
