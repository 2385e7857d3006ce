// The settings prefix of a fuzz input: its first bytes choose the switches,
// the display width, a selection filter, the capture file and how the
// stream is cut into reads. The rest of the input is the report stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace fuzz {

inline constexpr std::size_t PrefixSize = 4;

// Widths that matter to line wrapping: the default, zero, negative, the
// smallest, around the indent and the column counts, and the extremes.
inline constexpr std::array<std::int32_t, 16> Widths{80,
                                                     0,
                                                     -1,
                                                     1,
                                                     8,
                                                     9,
                                                     13,
                                                     20,
                                                     30,
                                                     40,
                                                     60,
                                                     79,
                                                     132,
                                                     std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max(),
                                                     -80};

enum class FilterKind { None, Report, Port, Src, Dst, All, Proto, Type };
struct FilterChoice {
  FilterKind kind;
  const char *text;  // for Port, its decimal value
};
inline constexpr std::array<FilterChoice, 16> Filters{
    FilterChoice{FilterKind::None, ""},         FilterChoice{FilterKind::Report, "G4ZLK"},
    FilterChoice{FilterKind::Port, "2"},        FilterChoice{FilterKind::Src, "G4ZLK-1"},
    FilterChoice{FilterKind::Dst, "GB7RDG"},    FilterChoice{FilterKind::All, "G4ZLK-1"},
    FilterChoice{FilterKind::Proto, "NET/ROM"}, FilterChoice{FilterKind::Type, "UI"},
    FilterChoice{FilterKind::Type, "I"},        FilterChoice{FilterKind::Port, "-1"},
    FilterChoice{FilterKind::Proto, "IP"},      FilterChoice{FilterKind::Proto, "DATA"},
    FilterChoice{FilterKind::None, ""},         FilterChoice{FilterKind::All, "GB7RDG,G4ZLK-*"},
    FilterChoice{FilterKind::Type, "!S,UI"},    FilterChoice{FilterKind::Port, "!2"},
};

// The tables the prefix can ask for: TABLE_HEARD, TABLE_ROUTES and
// TABLE_ROUTE_CHANGES, whose values these are.
inline constexpr std::array<std::uint32_t, 4> TableChoices{0, 0x1, 0x2 | 0x4, 0x1 | 0x2 | 0x4};

enum class Capture { None, Checked, DevNull, CheckedToo };

// Sizes of the reads the stream is cut into (0: all at once).
inline constexpr std::array<std::size_t, 4> Chunks{0, 1, 7, 4096};

// Byte 0-1: TraceFlags exclusive-or the default (so zeros mean defaults).
// Byte 2: low four bits index Widths, bits 4-5 the --text mode (3 as 0).
// Byte 2, bits 6-7: the tables kept (none, the heard list, the routes and
// their change lines, all three).
// Byte 3: bits 0-1 Capture, bits 2-3 index Chunks, bits 4-7 index Filters.
struct Settings {
  std::int32_t flags;
  std::int32_t width;
  FilterChoice filter;
  Capture capture;
  std::size_t chunk;
  int textMode;          // TextMode's value: line, lines, hex
  std::uint32_t tables;  // TableFlags
};

inline Settings decodePrefix(const std::uint8_t *p, std::int32_t defaultFlags) {
  const std::int32_t bits = p[0] | (p[1] << 8);
  return Settings{
      .flags = bits ^ defaultFlags,
      .width = Widths[p[2] & 0x0F],
      .filter = Filters[p[3] >> 4],
      .capture = static_cast<Capture>(p[3] & 0x03),
      .chunk = Chunks[(p[3] >> 2) & 0x03],
      .textMode = (p[2] >> 4 & 0x03) % 3,
      .tables = TableChoices[p[2] >> 6],
  };
}

}  // namespace fuzz
