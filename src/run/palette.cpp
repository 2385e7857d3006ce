// Palettes: the colour sequences chosen by --palette and ZELKTRACE_COLOURS.
#include "run/palette.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/settings.h"

namespace {

// For a light background: darker tones of the same hues, each at least
// 4.5:1 in contrast against white.
constexpr std::array<const char *, ColourRoleCount> LightPalette{"\033[38;2;0;110;0m",
                                                                 "\033[38;2;170;0;0m",
                                                                 "\033[38;2;130;90;0m",
                                                                 "\033[38;2;0;100;100m",
                                                                 "\033[38;2;140;40;90m",
                                                                 "\033[38;2;0;60;170m",
                                                                 "\033[0m"};

struct Palette {
  const char *name;
  const std::array<const char *, ColourRoleCount> *sequences;
};
constexpr std::array palettes{Palette{"dark", &DarkPalette}, Palette{"light", &LightPalette}};

// ZELKTRACE_COLOURS's keys, in the order of ColourRole.
constexpr std::array<const char *, ColourRoleCount> roleKeys{"rr", "rs", "ro", "nr", "ns", "no", "un"};

constexpr char Introducer[] = "\033[";
constexpr std::size_t IntroducerLength = sizeof Introducer - 1;
// The most characters of SGR parameters a role's sequence holds, with its
// introducer and final 'm'.
constexpr std::size_t ParameterCapacity = ColourSequenceCapacity - IntroducerLength - 1;

// SGR parameters only: an environment variable must not be able to send
// the terminal anything but a colour.
bool isParameterText(const char *text, std::size_t length) {
  if (length > ParameterCapacity) return false;
  for (std::size_t i = 0; i < length; ++i)
    if ((text[i] < '0' || text[i] > '9') && text[i] != ';') return false;
  return true;
}

// One "key=value" item of ZELKTRACE_COLOURS; false when it is not of that form.
bool applyPart(const char *part, std::size_t length) {
  const char *equals = static_cast<const char *>(std::memchr(part, '=', length));
  if (equals == nullptr) return false;
  const auto keyLength = static_cast<std::size_t>(equals - part);
  const char *value = equals + 1;
  const std::size_t valueLength = length - keyLength - 1;
  if (!isParameterText(value, valueLength)) return false;
  for (std::size_t role = 0; role < roleKeys.size(); ++role) {
    if (std::strlen(roleKeys[role]) != keyLength || std::strncmp(roleKeys[role], part, keyLength) != 0) continue;
    std::snprintf(Colours[role].data(), Colours[role].size(), "%s%.*s%c", Introducer, static_cast<int>(valueLength),
                  value, 'm');
    return true;
  }
  return false;
}

}  // namespace

bool choosePalette(const char *name) {
  for (const Palette &palette : palettes) {
    if (std::strcmp(palette.name, name) != 0) continue;
    for (std::size_t role = 0; role < Colours.size(); ++role)
      std::snprintf(Colours[role].data(), Colours[role].size(), "%s", (*palette.sequences)[role]);
    return true;
  }
  return false;
}

void applyColourList(const char *colours) {
  while (*colours != '\0') {
    const std::size_t length = std::strcspn(colours, ":");
    if (length != 0 && !applyPart(colours, length))
      say("ZELKTRACE_COLOURS: ignoring '%.*s': a key (rr rs ro nr ns no un), '=' and SGR parameters such as 1;32",
          static_cast<int>(length), colours);
    colours += length;
    if (*colours == ':') ++colours;
  }
}
