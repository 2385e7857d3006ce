// Start-up: the banner, the options (one table gives the getopt letters and
// long names, the help lines and the status lines), the capture file and the
// status lines.
#include "run/startup.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/record.h"
#include "core/settings.h"
#include "core/sink.h"
#include "report/ascii.h"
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
  Version,  // shows the version and ends the run
  Colour,   // when to colour the traces (its optional argument)
  Count,    // its argument's number of traces ends the run
  Stats,    // the summary line at the end of the run
};

struct Option {
  char letter = '\0';                 // '\0' for an option that has only its long name
  const char *name = nullptr;         // the long name, without its "--"
  const char *alias = nullptr;        // another spelling of the long name, or nullptr
  const char *argument = nullptr;     // the argument's word in the help text; nullptr for none
  bool argumentOptional = false;      // the argument is given only as --name=value
  const char *description = nullptr;  // the help text's description
  Action action = Action::Set;
  std::int32_t flag = 0;
  FilterText *filter = nullptr;
  // The start-up status line: for a switch, the whole line, written when the
  // switch is in the state the option puts it in; for a filter or the port,
  // the text around the value, written when it is set. nullptr for none.
  const char *statusBefore = nullptr;
  const char *statusAfter = "";
};

// In the order of the help text: the letters, then the options that have
// only a long name.
constexpr std::array options{
    Option{.letter = '3',
           .name = "no-layer3",
           .description = "Don't trace NetRom layer 3 or above",
           .action = Action::Clear,
           .flag = TRACE_NETROM,
           .statusBefore = "Not decoding NetRom Layer 3 or above\n"},
    Option{.letter = '4',
           .name = "no-layer4",
           .description = "Don't trace NetRom layer 4 or above",
           .action = Action::Clear,
           .flag = TRACE_L4,
           .statusBefore = "Not decoding NetRom Layer 4 or above\n"},
    Option{.letter = 'a',
           .name = "call",
           .argument = "callsign",
           .description = "Show ALL frames to or from <callsign>",
           .action = Action::Filter,
           .filter = &AllFilter,
           .statusBefore = "Showing frames to/from L2 call '",
           .statusAfter = "' only\n"},
    Option{.letter = 'c',
           .name = "no-colour",
           .alias = "no-color",
           .description = "Don't colourise the traces",
           .action = Action::Clear,
           .flag = TRACE_COLOUR},
    Option{.letter = 'C',
           .name = "capture-colour",
           .alias = "capture-color",
           .description = "Include colour information in capture file",
           .action = Action::Set,
           .flag = TRACE_CAPCOLOUR},
    Option{.letter = 'f',
           .name = "from",
           .argument = "callsign",
           .description = "Show only frames addressed FROM <callsign>",
           .action = Action::Filter,
           .filter = &SrcFilter,
           .statusBefore = "Showing frames with L2 source call '",
           .statusAfter = "' only\n"},
    Option{.letter = 'h', .name = "help", .description = "Show this message and exit", .action = Action::Help},
    Option{.letter = 'H',
           .name = "header-line",
           .description = "Show header on separate line to trace",
           .action = Action::Set,
           .flag = TRACE_HEADER},
    Option{.letter = 'i',
           .name = "no-inp3",
           .description = "Don't trace contents of INP3 routing unicasts",
           .action = Action::Clear,
           .flag = TRACE_INP3,
           .statusBefore = "Not decoding INP3 unicasts\n"},
    Option{.letter = 'j',
           .name = "raw-json",
           .description = "Show the raw JSON before each trace",
           .action = Action::Set,
           .flag = TRACE_JSON,
           .statusBefore = "Including JSON data\n"},
    Option{.letter = 'k',
           .name = "no-l3rtt",
           .description = "Don't show L3RTT info field",
           .action = Action::Clear,
           .flag = TRACE_L3RTT,
           .statusBefore = "Not showing L3RTT frame contents\n"},
    Option{.letter = 'l',
           .name = "no-blank-line",
           .description = "Suppress blank line between traces",
           .action = Action::Clear,
           .flag = TRACE_BLANK},
    Option{.letter = 'n',
           .name = "no-nodes",
           .description = "Don't trace contents of NetRom nodes broadcasts",
           .action = Action::Clear,
           .flag = TRACE_NODES,
           .statusBefore = "Not decoding NODES broadcasts\n"},
    Option{.letter = 'o',
           .name = "output",
           .argument = "file",
           .description = "Output trace to <file>",
           .action = Action::Capture},
    Option{.letter = 'p',
           .name = "port",
           .argument = "portnum",
           .description = "Show reports only from <portnum>",
           .action = Action::Port,
           .statusBefore = "Showing frames to/from port (",
           .statusAfter = ") only\n"},
    Option{.letter = 'P',
           .name = "protocol",
           .argument = "protocol",
           .description = "Show only frames with this L3 protocol",
           .action = Action::Filter,
           .filter = &ProtoFilter,
           .statusBefore = "Showing frames with L3 protocol '",
           .statusAfter = "' only\n"},
    Option{.letter = 'q',
           .name = "quiet",
           .description = "No display when capturing to file (quiet)",
           .action = Action::Set,
           .flag = TRACE_QUIET},
    Option{.letter = 'r',
           .name = "node",
           .argument = "callsign",
           .description = "Show reports only from <callsign>",
           .action = Action::Filter,
           .filter = &ReportFilter,
           .statusBefore = "Showing reports from node '",
           .statusAfter = "' only\n"},
    Option{.letter = 's',
           .name = "no-time",
           .description = "Suppress time stamp",
           .action = Action::Clear,
           .flag = TRACE_TIME,
           .statusBefore = "Time stamp disabled\n"},
    Option{.letter = 't',
           .name = "to",
           .argument = "callsign",
           .description = "Show only frames addressed TO <callsign>",
           .action = Action::Filter,
           .filter = &DstFilter,
           .statusBefore = "Showing frames with L2 destination call '",
           .statusAfter = "' only\n"},
    Option{.letter = 'T',
           .name = "frame-type",
           .argument = "frametype",
           .description = "Show only this AX25 frametype, e.g. \"-T UI\"",
           .action = Action::Filter,
           .filter = &TypeFilter,
           .statusBefore = "Showing '",
           .statusAfter = "' frames only\n"},
    Option{.letter = 'u',
           .name = "no-ui",
           .description = "Don't display UI frames",
           .action = Action::Clear,
           .flag = TRACE_UI,
           .statusBefore = "Not showing UI frames\n"},
    Option{.letter = 'w',
           .name = "width",
           .argument = "width",
           .description = "Display width (default 80 cols)",
           .action = Action::Width},
    Option{.letter = 'W',
           .name = "warnings",
           .description = "Enable warnings of missing/bad JSON fields",
           .action = Action::Set,
           .flag = TRACE_WARN},
    Option{.name = "colour",
           .alias = "color",
           .argument = "when",
           .argumentOptional = true,
           .description = "When to colour: always, auto or never",
           .action = Action::Colour},
    Option{.name = "count", .argument = "n", .description = "Stop after <n> traces", .action = Action::Count},
    Option{.name = "stats", .description = "Write a summary on standard error at the end", .action = Action::Stats},
    Option{.name = "version", .description = "Show the version and exit", .action = Action::Version},
};

// The order in which the status lines are written: the filters, then the
// switches.
constexpr std::array statusOrder{'r', 'p', 'f', 't', 'a', 'T', 'P', 'u', 'n', 'i', '3', '4', 'k', 'j', 's'};

// What getopt_long returns for an option: its letter, or for one that has
// only a long name a code past every letter.
constexpr int LongOnlyCodes = 256;

constexpr int codeOf(std::size_t index) {
  return options[index].letter != '\0' ? options[index].letter : LongOnlyCodes + static_cast<int>(index);
}

constexpr const Option *findOption(int code) {
  if (code >= LongOnlyCodes) {
    const auto index = static_cast<std::size_t>(code - LongOnlyCodes);
    return index < options.size() ? &options[index] : nullptr;
  }
  for (const Option &option : options)
    if (option.letter != '\0' && option.letter == code) return &option;
  return nullptr;
}

static_assert(
    [] {
      for (const char letter : statusOrder)
        if (findOption(letter) == nullptr || findOption(letter)->statusBefore == nullptr) return false;
      return true;
    }(),
    "every status line belongs to an option that has one");

// The getopt letters: a ':' after each letter that takes an argument. The
// leading '-' makes getopt hand back every word that is not an option (as
// option 1) instead of stopping there, so such words are ignored wherever
// they stand; the ':' after it keeps getopt's own diagnostics quiet (ours
// begin with the program's name, whatever path started it) and tells a
// missing argument (':') from an unknown option ('?').
constexpr std::size_t OptionLettersSize = 2 + 2 * options.size() + 1;
constexpr std::array<char, OptionLettersSize> OptionLetters = [] {
  std::array<char, OptionLettersSize> letters{};
  std::size_t at = 0;
  letters[at++] = '-';
  letters[at++] = ':';
  for (const Option &option : options) {
    if (option.letter == '\0') continue;
    letters[at++] = option.letter;
    if (option.argument != nullptr) letters[at++] = ':';
  }
  letters[at] = '\0';
  return letters;
}();

constexpr std::size_t AliasCount = [] {
  std::size_t count = 0;
  for (const Option &option : options)
    if (option.alias != nullptr) ++count;
  return count;
}();

// The long names for getopt_long, each alias beside its name, and the
// all-zero entry that ends them.
constexpr std::size_t LongOptionsSize = options.size() + AliasCount + 1;
constexpr std::array<option, LongOptionsSize> LongOptions = [] {
  std::array<option, LongOptionsSize> names{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Option &o = options[i];
    const int takes = o.argument == nullptr ? no_argument : o.argumentOptional ? optional_argument : required_argument;
    names[at++] = option{o.name, takes, nullptr, codeOf(i)};
    if (o.alias != nullptr) names[at++] = option{o.alias, takes, nullptr, codeOf(i)};
  }
  names[at] = option{nullptr, 0, nullptr, 0};
  return names;
}();

// The help line's option field: "-x, --name=<argument>", or four spaces in
// place of "-x, " for an option that has only a long name.
constexpr std::size_t HelpFieldCapacity = 40;
// The descriptions start in this column of the field, two spaces after the
// longest field.
constexpr int HelpFieldWidth = 30;

constexpr std::size_t textLength(const char *text) { return std::char_traits<char>::length(text); }

constexpr std::size_t helpFieldLength(const Option &o) {
  const std::size_t argument =
      o.argument == nullptr ? 0 : textLength(o.argument) + textLength(o.argumentOptional ? "[=<>]" : "=<>");
  return textLength("-x, --") + textLength(o.name) + argument;
}

static_assert(
    [] {
      for (const Option &o : options) {
        const std::size_t length = helpFieldLength(o);
        if (length + textLength("  ") > static_cast<std::size_t>(HelpFieldWidth) || length >= HelpFieldCapacity)
          return false;
      }
      return true;
    }(),
    "every help field fits its column");

void showHelp() {
  std::fputs("Usage: zelktrace [options]\n\n", stdout);
  std::fputs("Options:\n\n", stdout);
  for (const Option &o : options) {
    std::array<char, HelpFieldCapacity> field{};
    std::array<char, HelpFieldCapacity> argument{};
    if (o.argument != nullptr)
      std::snprintf(argument.data(), argument.size(), o.argumentOptional ? "[=<%s>]" : "=<%s>", o.argument);
    if (o.letter != '\0')
      std::snprintf(field.data(), field.size(), "-%c, --%s%s", o.letter, o.name, argument.data());
    else
      std::snprintf(field.data(), field.size(), "    --%s%s", o.name, argument.data());
    std::printf("   %-*s%s\n", HelpFieldWidth, field.data(), o.description);
  }
  std::fputs("\nAlso spelt", stdout);
  const char *separator = " ";
  for (const Option &o : options)
    if (o.alias != nullptr) {
      std::printf("%s--%s", separator, o.alias);
      separator = ", ";
    }
  std::fputs(
      ".\n"
      "A non-empty NO_COLOR turns colour off unless --colour=always; -c always does.\n"
      "SIGUSR1 writes the summary of --stats at any time.\n\n",
      stdout);
}

void copyFilter(FilterText &filter, const char *argument) {
  std::size_t i = 0;
  for (; argument[i] != '\0' && i < FilterCapacity; ++i) filter[i] = argument[i];
  filter[i] = '\0';
}

// Our own messages about the command line, on standard error.
[[gnu::format(printf, 1, 2)]] void say(const char *format, ...) {
  std::fputs("zelktrace: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

constexpr const char TryHelp[] = "try 'zelktrace --help'";

// What reading the options asks for.
enum class Reading {
  Run,      // go on with the run
  Help,     // -h or --help: the help text, then the end of the run
  Version,  // --version: the version, then the end of the run
  Invalid,  // an option's value cannot be used: the run ends with status 1
};

// When to colour, as --colour says.
enum class ColourWhen { Unsaid, Always, Auto, Never };

struct ColourWord {
  const char *word;
  ColourWhen when;
};
constexpr std::array colourWords{ColourWord{"always", ColourWhen::Always}, ColourWord{"auto", ColourWhen::Auto},
                                 ColourWord{"never", ColourWhen::Never}};

// The names that -T and -P can usefully be given: the AX.25 frame types and
// the layer-3 protocols the reports name. Another value is kept, with a note.
constexpr std::array FrameTypes{"I",     "RR",   "RNR", "REJ", "SREJ", "UI",  "SABM",
                                "SABME", "DISC", "DM",  "UA",  "FRMR", "XID", "TEST"};
constexpr std::array Protocols{"NET/ROM", "IP", "ARP", "DATA"};

// The two dashes that begin a long name.
constexpr std::size_t DashesLength = textLength("--");

// Whether the name in `word` ("--name" or "--name=value", the name being
// `nameLength` long) begins the option's long name or its other spelling.
bool beginsName(const char *word, std::size_t nameLength, const Option &o) {
  const auto begins = [&](const char *name) {
    return name != nullptr && std::strncmp(word + DashesLength, name, nameLength) == 0;
  };
  return begins(o.name) || begins(o.alias);
}

// One line for a word that begins with "--" and that getopt_long could not
// take: unknown, ambiguous, or given an argument it does not take or
// missing the one it needs.
void sayBadLongOption(const char *word, int result) {
  const std::size_t nameLength = std::strcspn(word + DashesLength, "=");
  const int shown = static_cast<int>(DashesLength + nameLength);
  if (result == ':') {
    say("option '%.*s' requires an argument; %s", shown, word, TryHelp);
    return;
  }
  if (optopt != 0) {
    say("option '%.*s' doesn't allow an argument; %s", shown, word, TryHelp);
    return;
  }
  std::size_t matches = 0;
  for (const Option &o : options)
    if (beginsName(word, nameLength, o)) ++matches;
  if (matches < 2) {
    say("unrecognized option '%s'; %s", word, TryHelp);
    return;
  }
  std::fprintf(stderr, "zelktrace: option '%.*s' is ambiguous (", shown, word);
  const char *separator = "";
  for (const Option &o : options)
    if (beginsName(word, nameLength, o)) {
      std::fprintf(stderr, "%s--%s", separator, o.name);
      separator = ", ";
    }
  std::fprintf(stderr, "); %s\n", TryHelp);
}

// --count's number: digits only, from 1 up to the largest count there is.
bool readCount(const char *text, std::int64_t &count) {
  if (*text == '\0') return false;
  std::int64_t value = 0;
  for (; *text != '\0'; ++text) {
    const auto c = static_cast<unsigned char>(*text);
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value == 0) return false;
  count = value;
  return true;
}

// What the command line says beyond the settings: for colour and for the
// notes written once it has been read.
struct Said {
  ColourWhen colour = ColourWhen::Unsaid;
  bool wordIgnored = false;
};

// A word getopt does not take as an option or an option's argument is
// ignored, but said so once: reports never come from a file named here.
void ignoreWord(const char *word, Said &said) {
  said.wordIgnored = true;
  struct stat file {};
  if (stat(word, &file) == 0 && !S_ISDIR(file.st_mode))
    say("ignoring '%s': reports are read on standard input: zelktrace < %s", word, word);
  else
    say("ignoring '%s': reports are read on standard input", word);
}

Reading readOptions(int argc, char **argv, Said &said) {
  // getopt moves optind past a word once it has finished with it; while it
  // is still inside a group of letters ("-cl") optind stays put. A word
  // starts afresh exactly when the last call moved optind on.
  bool freshWord = true;
  for (;;) {
    const int before = optind;
    const bool longWord = freshWord && before < argc && std::strncmp(argv[before], "--", DashesLength) == 0 &&
                          argv[before][DashesLength] != '\0';
    const int code = getopt_long(argc, argv, OptionLetters.data(), LongOptions.data(), nullptr);
    if (code == -1) break;
    freshWord = optind != before;
    if (code == 1) {
      ignoreWord(optarg, said);
      continue;
    }
    if (code == '?' || code == ':') {
      // Said, and otherwise ignored; reading goes on.
      if (longWord)
        sayBadLongOption(argv[before], code);
      else if (code == ':')
        say("option requires an argument -- '%c'; %s", optopt, TryHelp);
      else
        say("invalid option -- '%c'; %s", optopt, TryHelp);
      continue;
    }
    const Option *option = findOption(code);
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
      case Action::Version:
        return Reading::Version;
      case Action::Colour: {
        if (optarg == nullptr) {
          said.colour = ColourWhen::Always;
          break;
        }
        const ColourWord *found = nullptr;
        for (const ColourWord &w : colourWords)
          if (std::strcmp(optarg, w.word) == 0) found = &w;
        if (found == nullptr) {
          say("invalid argument '%s' for '--colour': always, auto or never; %s", optarg, TryHelp);
          return Reading::Invalid;
        }
        said.colour = found->when;
        break;
      }
      case Action::Count:
        if (!readCount(optarg, TraceLimit)) {
          say("invalid count '%s': a whole number of traces from 1 up; %s", optarg, TryHelp);
          return Reading::Invalid;
        }
        break;
      case Action::Stats:
        ShowStats = true;
        break;
    }
  }
  // The words after "--".
  for (int i = optind; i < argc; ++i) ignoreWord(argv[i], said);
  return Reading::Run;
}

// Colour stays on by default, as it always was. -c turns it off wherever it
// stands; otherwise the last --colour decides, and without one a non-empty
// NO_COLOR turns it off. auto colours a terminal that can show colour.
void decideColour(ColourWhen when) {
  if (!traceOn(TRACE_COLOUR)) return;
  bool on = true;
  switch (when) {
    case ColourWhen::Unsaid: {
      const char *noColour = std::getenv("NO_COLOR");
      on = noColour == nullptr || noColour[0] == '\0';
      break;
    }
    case ColourWhen::Always:
      break;
    case ColourWhen::Auto: {
      const char *term = std::getenv("TERM");
      on = isatty(STDOUT_FILENO) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
      break;
    }
    case ColourWhen::Never:
      on = false;
      break;
  }
  if (!on) TraceFlags &= ~TRACE_COLOUR;
}

template <std::size_t Size>
bool known(const FilterText &filter, const std::array<const char *, Size> &names) {
  for (const char *name : names)
    if (sameIgnoringCase(filter.data(), name)) return true;
  return false;
}

template <std::size_t Size>
void sayUnknownName(const char *what, const char *option, const FilterText &filter,
                    const std::array<const char *, Size> &names) {
  std::fprintf(stderr, "zelktrace: %s '%s' matches no %s; the known ones are", option, filter.data(), what);
  const char *separator = " ";
  for (const char *name : names) {
    std::fprintf(stderr, "%s%s", separator, name);
    separator = ", ";
  }
  std::fputc('\n', stderr);
}

// Notes, on standard error, on choices that leave the screen empty. They
// change nothing: the run goes on as asked.
void noteEmptyChoices() {
  if (TypeFilter[0] != '\0' && !known(TypeFilter, FrameTypes))
    sayUnknownName("AX.25 frame type", "-T", TypeFilter, FrameTypes);
  if (ProtoFilter[0] != '\0' && !known(ProtoFilter, Protocols))
    sayUnknownName("layer-3 protocol", "-P", ProtoFilter, Protocols);
  if (traceOn(TRACE_QUIET) && CaptureFile[0] == '\0') say("-q without -o: the traces are written nowhere");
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
      if ((*option.filter)[0] != '\0')
        uprintf("%s%s%s", option.statusBefore, option.filter->data(), option.statusAfter);
      break;
    case Action::Port:
      if (PortFilter != 0) uprintf("%s%d%s", option.statusBefore, PortFilter, option.statusAfter);
      break;
    case Action::Width:
    case Action::Capture:
    case Action::Help:
    case Action::Version:
    case Action::Colour:
    case Action::Count:
    case Action::Stats:
      break;
  }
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
  decideColour(said.colour);
  noteEmptyChoices();

  if (CaptureFile[0] != '\0') {
    // Both lines go to the screen only; the reason for a refusal goes to
    // standard error, so that it is seen when the screen is thrown away.
    const char *reason = "";
    const int fd = openRecord(RecordKind::Capture, CaptureFile, reason);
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
    writeScreenDirect(CaptureFile);
    writeScreenDirect("'\n");
    // The capture must outlive the screen: when the reader of standard
    // output goes away, writes to it fail instead of ending the run.
    std::signal(SIGPIPE, SIG_IGN);
  }

  for (const char letter : statusOrder) writeStatusLine(*findOption(letter));
  captureBegun();
  // Someone who named a file and is left looking at a silent terminal is
  // told where the reports are awaited, after everything else start-up shows.
  if (said.wordIgnored && isatty(STDIN_FILENO) == 1) {
    flushOutputs();
    say("reading reports from the terminal; Ctrl-D ends them");
  }
  return std::nullopt;
}
