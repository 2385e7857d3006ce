// The option table: each option's letter, long names, argument, help text,
// what it does with the settings and its start-up status line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/settings.h"
#include "decode/filters.h"

// What a refused option's message ends with.
inline constexpr const char TryHelp[] = "try 'zelktrace --help'";

// The entry of an option's word list (entries with a `word` member) that is
// `text`, or nullptr: the words an option argument may be.
template <class Word, std::size_t N>
const Word *findWord(const std::array<Word, N> &words, const char *text) {
  for (const Word &w : words)
    if (std::strcmp(text, w.word) == 0) return &w;
  return nullptr;
}

// What an option does with the settings record.
enum class Action {
  Clear,      // clears `flag`
  Set,        // sets `flag`
  Filter,     // adds its argument's items to `filter`
  Direction,  // sent or received frames only
  Text,       // how payloads are written
  Palette,    // the colours, for a dark or a light terminal
  Width,      // its argument's number becomes the display width
  Capture,    // its argument names the capture file
  Help,       // shows the help text and ends the run
  Version,    // shows the version and ends the run
  Colour,     // when to colour the traces (its optional argument)
  Count,      // its argument's number of traces ends the run
  Stats,      // the summary line at the end of the run
  Setting,    // its argument, as given, becomes the text setting `setting`
  Allow,      // its argument adds a network to the senders --udp accepts
  Bytes,      // its argument's number of bytes becomes the UDP receive buffer
  Table,      // keeps the table of TableFlags' `flag` (its file, or the interval: run/table_options)
  Time,       // the form of the time stamp
  Local,      // time stamps in the zone of TZ
  Rotate,     // when the record files go on in a new file
  Keep,       // how many of the files made are kept
  Reports,    // its argument names the file of saved reports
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
  FilterList *filter = nullptr;
  FilterKind filterKind = FilterKind::Call;
  const char **setting = nullptr;
  // The start-up status line: for a switch, the whole line, written when the
  // switch is in the state the option puts it in; for a filter, the text
  // around its items, written when it has some. nullptr for none.
  const char *statusBefore = nullptr;
  const char *statusAfter = "";
  // A filter's line for its negated items ("!G8PZT"), around them.
  const char *hiddenBefore = nullptr;
  const char *hiddenAfter = "'\n";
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
           .statusAfter = "' only\n",
           .hiddenBefore = "Not showing frames to/from L2 call '"},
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
           .statusAfter = "' only\n",
           .hiddenBefore = "Not showing frames with L2 source call '"},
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
           .action = Action::Filter,
           .filter = &PortFilter,
           .filterKind = FilterKind::Port,
           .statusBefore = "Showing frames to/from port (",
           .statusAfter = ") only\n",
           .hiddenBefore = "Not showing frames to/from port (",
           .hiddenAfter = ")\n"},
    Option{.letter = 'P',
           .name = "protocol",
           .argument = "protocol",
           .description = "Show only frames with this L3 protocol",
           .action = Action::Filter,
           .filter = &ProtoFilter,
           .filterKind = FilterKind::Name,
           .statusBefore = "Showing frames with L3 protocol '",
           .statusAfter = "' only\n",
           .hiddenBefore = "Not showing frames with L3 protocol '"},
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
           .statusAfter = "' only\n",
           .hiddenBefore = "Not showing reports from node '"},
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
           .statusAfter = "' only\n",
           .hiddenBefore = "Not showing frames with L2 destination call '"},
    Option{.letter = 'T',
           .name = "frame-type",
           .argument = "frametype",
           .description = "Show only this AX25 frametype, e.g. \"-T UI\"",
           .action = Action::Filter,
           .filter = &TypeFilter,
           .filterKind = FilterKind::FrameType,
           .statusBefore = "Showing '",
           .statusAfter = "' frames only\n",
           .hiddenBefore = "Not showing '",
           .hiddenAfter = "' frames\n"},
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
    Option{.name = "palette",
           .argument = "dark|light",
           .description = "Colours for a dark (default) or light terminal",
           .action = Action::Palette},
    Option{.name = "direction",
           .argument = "sent|rcvd",
           .description = "Show only the frames sent, or only those received",
           .action = Action::Direction,
           .statusBefore = "Showing "},
    Option{.name = "text",
           .argument = "lines|hex",
           .description = "Payloads a line per line of text, or in hex",
           .action = Action::Text},
    Option{.name = "count", .argument = "n", .description = "Stop after <n> traces", .action = Action::Count},
    Option{.name = "time",
           .argument = "format",
           .description = "Time stamp as hms, date, iso, epoch or delta",
           .action = Action::Time},
    Option{.name = "local-time", .description = "Time stamps and --rotate in the zone of TZ", .action = Action::Local},
    Option{.name = "rotate",
           .argument = "when",
           .description = "New file hourly, daily or at a size (100M, 1G)",
           .action = Action::Rotate},
    Option{.name = "keep",
           .argument = "n",
           .description = "Keep the newest <n> files of --rotate",
           .action = Action::Keep},
    Option{.name = "save-reports",
           .argument = "file",
           .description = "Save every report as read to <file>",
           .action = Action::Reports},
    Option{.name = "stats", .description = "Write a summary on standard error at the end", .action = Action::Stats},
    Option{.name = "heard",
           .description = "List the stations heard at the end and on SIGUSR1",
           .action = Action::Table,
           .flag = TABLE_HEARD},
    Option{.name = "heard-every",
           .argument = "n",
           .description = "Write the tables every <n> seconds as well",
           .action = Action::Table,
           .flag = TABLE_HEARD},
    Option{.name = "heard-file",
           .argument = "file",
           .description = "Rewrite the list of stations heard into <file>",
           .action = Action::Table,
           .flag = TABLE_HEARD},
    Option{.name = "routes",
           .description = "List the routes heard at the end and on SIGUSR1",
           .action = Action::Table,
           .flag = TABLE_ROUTES},
    Option{.name = "routes-file",
           .argument = "file",
           .description = "Rewrite the list of routes heard into <file>",
           .action = Action::Table,
           .flag = TABLE_ROUTES},
    Option{.name = "route-changes",
           .description = "Trace a line when a route appears, changes or is lost",
           .action = Action::Table,
           .flag = TABLE_ROUTE_CHANGES},
    Option{.name = "version", .description = "Show the version and exit", .action = Action::Version},
    Option{.name = "udp",
           .argument = "[addr:]port",
           .description = "Receive reports as UDP datagrams on <port>",
           .action = Action::Setting,
           .setting = &UdpListen},
    Option{.name = "udp-allow",
           .argument = "addr[/bits]",
           .description = "Take datagrams only from these (repeatable)",
           .action = Action::Allow},
    Option{.name = "udp-buffer",
           .argument = "bytes",
           .description = "UDP receive buffer (default 4194304 bytes)",
           .action = Action::Bytes},
    Option{.name = "mqtt",
           .argument = "url",
           .description = "Receive reports from an MQTT broker's topic",
           .action = Action::Setting,
           .setting = &MqttUrl},
    Option{.name = "mqtt-id",
           .argument = "id",
           .description = "Persistent MQTT session under client <id>",
           .action = Action::Setting,
           .setting = &MqttId},
    Option{.name = "mqtt-ca",
           .argument = "file",
           .description = "CA file for mqtts:// (else the system's)",
           .action = Action::Setting,
           .setting = &MqttCaFile},
    Option{.name = "mqtt-password-file",
           .argument = "file",
           .description = "Read the MQTT password from <file>",
           .action = Action::Setting,
           .setting = &MqttPasswordFile},
};

// What getopt_long returns for an option: its letter, or for one that has
// only a long name a code past every letter.
constexpr int LongOnlyCodes = 256;

constexpr int codeOf(std::size_t index) {
  return options[index].letter != '\0' ? options[index].letter : LongOnlyCodes + static_cast<int>(index);
}

// The code of the option whose long name is `name`.
constexpr int codeNamed(const char *name) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    const char *a = options[i].name;
    const char *b = name;
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (*a == *b) return codeOf(i);
  }
  return 0;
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

// The order in which the status lines are written: the filters, then the
// switches.
constexpr std::array<int, 16> statusOrder{'r', 'p', 'f', 't', 'a', 'T', 'P', codeNamed("direction"),
                                          'u', 'n', 'i', '3', '4', 'k', 'j', 's'};

static_assert(
    [] {
      for (const int letter : statusOrder)
        if (findOption(letter) == nullptr || findOption(letter)->statusBefore == nullptr) return false;
      return true;
    }(),
    "every status line belongs to an option that has one");
