// Command-line options: one table gives the getopt letters and long names,
// the help lines, the diagnostics and the status lines.
#include "run/options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/messages.h"
#include "core/settings.h"
#include "core/sink.h"
#include "report/number.h"
#include "run/option_table.h"
#include "run/palette.h"
#include "run/record_options.h"
#include "run/table_options.h"
#include "run/udp.h"

namespace {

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
        if (length >= HelpFieldCapacity) return false;
      }
      return true;
    }(),
    "every help field fits its buffer");

}  // namespace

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
    // A field too long for its column has the description on a line of its
    // own, in the column.
    if (std::strlen(field.data()) + textLength("  ") > static_cast<std::size_t>(HelpFieldWidth))
      std::printf("   %s\n   %-*s%s\n", field.data(), HelpFieldWidth, "", o.description);
    else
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
      "ZELKTRACE_COLOURS sets the colours, as in rr=1;32:rs=31 (see the manual page).\n"
      "SIGUSR1 writes the summary of --stats, and the tables of --heard and --routes, at any time.\n"
      "SIGUSR2 reopens -o and --save-reports, after log rotation renamed them.\n"
      "Filters take lists (-a G8PZT,G4KVM), CALL-* for any SSID, '!' before a list for\n"
      "all but it, and -T I, S or U for a class; a repeated filter adds to its list.\n"
      "The URL of --mqtt is mqtt://[user@]host[:port]/topic/filter, or mqtts:// for TLS;\n"
      "the password comes from --mqtt-password-file or ZELKTRACE_MQTT_PASSWORD.\n\n",
      stdout);
}

namespace {

struct ColourWord {
  const char *word;
  ColourWhen when;
};
constexpr std::array colourWords{ColourWord{"always", ColourWhen::Always}, ColourWord{"auto", ColourWhen::Auto},
                                 ColourWord{"never", ColourWhen::Never}};

// --direction's words, by the first letter of the "dirn" they keep.
struct DirectionWord {
  const char *word;
  char dirn;
  const char *status;
};
// --text's words.
struct TextWord {
  const char *word;
  TextMode mode;
};
constexpr std::array textWords{TextWord{"line", TextMode::Line}, TextWord{"lines", TextMode::Lines},
                               TextWord{"hex", TextMode::Hex}};

constexpr std::array directionWords{DirectionWord{"sent", 's', "Showing sent frames only\n"},
                                    DirectionWord{"rcvd", 'r', "Showing received frames only\n"}};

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
  NameList candidates{};
  for (const Option &o : options)
    if (beginsName(word, nameLength, o)) candidates.add("--", o.name);
  say("option '%.*s' is ambiguous (%s); %s", shown, word, candidates.text(), TryHelp);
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

}  // namespace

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
        addFilterItems(*option->filter, optarg, option->filterKind);
        break;
      case Action::Direction: {
        const DirectionWord *found = findWord(directionWords, optarg);
        if (found == nullptr) {
          say("invalid argument '%s' for '--direction': sent or rcvd; %s", optarg, TryHelp);
          return Reading::Invalid;
        }
        DirectionFilter = found->dirn;
        break;
      }
      case Action::Text: {
        const TextWord *found = findWord(textWords, optarg);
        if (found == nullptr) {
          say("invalid argument '%s' for '--text': line, lines or hex; %s", optarg, TryHelp);
          return Reading::Invalid;
        }
        PayloadText = found->mode;
        break;
      }
      case Action::Palette:
        if (!choosePalette(optarg)) {
          say("invalid argument '%s' for '--palette': dark or light; %s", optarg, TryHelp);
          return Reading::Invalid;
        }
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
        const ColourWord *found = findWord(colourWords, optarg);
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
      case Action::Table:
        if (!readTableOption(*option, optarg, TryHelp)) return Reading::Invalid;
        break;
      case Action::Setting:
        *option->setting = optarg;
        break;
      case Action::Allow:
        if (!allowSender(optarg, TryHelp)) return Reading::Invalid;
        break;
      case Action::Bytes:
        if (!readCount(optarg, UdpBufferBytes)) {
          say("invalid size '%s' for '--udp-buffer': a whole number of bytes from 1 up; %s", optarg, TryHelp);
          return Reading::Invalid;
        }
        break;
      default:  // the record's options
        if (!readRecordOption(option->action, optarg)) return Reading::Invalid;
        break;
    }
  }
  // The words after "--".
  for (int i = optind; i < argc; ++i) ignoreWord(argv[i], said);
  for (const Option &o : options)
    if (o.filter != nullptr && o.filter->dropped != 0)
      say("--%s: only the first %zu items are kept; %zu more ignored", o.name, FilterItemCapacity, o.filter->dropped);
  return Reading::Run;
}

namespace {

void writeStatusLine(const Option &option) {
  switch (option.action) {
    case Action::Clear:
      if (!traceOn(option.flag)) uprintf("%s", option.statusBefore);
      break;
    case Action::Set:
      if (traceOn(option.flag)) uprintf("%s", option.statusBefore);
      break;
    case Action::Filter: {
      std::array<char, FilterListTextCapacity> items{};
      if (filterItemsText(*option.filter, false, items.data(), items.size()) != 0)
        uprintf("%s%s%s", option.statusBefore, items.data(), option.statusAfter);
      if (filterItemsText(*option.filter, true, items.data(), items.size()) != 0)
        uprintf("%s%s%s", option.hiddenBefore, items.data(), option.hiddenAfter);
      break;
    }
    case Action::Text:
    case Action::Palette:
      break;
    case Action::Direction:
      for (const DirectionWord &w : directionWords)
        if (DirectionFilter == w.dirn) uprintf("%s", w.status);
      break;
    default:  // the other options have no status line
      break;
  }
}

}  // namespace

void writeStatusLines() {
  for (const int code : statusOrder) writeStatusLine(*findOption(code));
}
