// The names L2 trace reports give AX.25 frame types and layer-3 protocols:
// the protocols' decoders are chosen by them, and -T and -P notes list them.
#pragma once

#include <array>
#include <cstddef>

#include "decode/fields.h"

// The frame types a report's l2Type names.
inline constexpr auto FrameTypes = std::to_array<ValueName>(
    {"I", "RR", "RNR", "REJ", "SREJ", "UI", "SABM", "SABME", "DISC", "DM", "UA", "FRMR", "XID", "TEST"});

// The classes of frame types that -T names: information, supervisory and
// unnumbered frames (UI among them), one entry for each member.
struct FrameTypeMember {
  const char *className;
  const char *frameType;
};
inline constexpr std::array<FrameTypeMember, 14> FrameTypeClasses{{
    {"I", "I"},
    {"S", "RR"},
    {"S", "RNR"},
    {"S", "REJ"},
    {"S", "SREJ"},
    {"U", "UI"},
    {"U", "SABM"},
    {"U", "SABME"},
    {"U", "DISC"},
    {"U", "DM"},
    {"U", "UA"},
    {"U", "FRMR"},
    {"U", "XID"},
    {"U", "TEST"},
}};
static_assert(FrameTypeClasses.size() == FrameTypes.size(), "every frame type is in one class");

// The layer-3 protocols a report's ptcl names that have a decoder, in the
// order the -P note lists them; Layer3Protocols is indexed by them, and the
// L2 decoder's dispatch has a case for each.
enum class Layer3 : std::size_t { NetRom, Ip, Arp, Data, Count };
inline constexpr auto Layer3Protocols = std::to_array<ValueName>({"NET/ROM", "IP", "ARP", "DATA"});
static_assert(Layer3Protocols.size() == static_cast<std::size_t>(Layer3::Count), "one name for each Layer3");

// The characters of a report's l2Type and ptcl that are read and compared:
// a -T or -P name longer than this never matches.
inline constexpr std::size_t KindNameCapacity = 7;

// The length of the longest of `names`, for the capacity checks of the
// fields that hold them.
template <std::size_t Size>
constexpr std::size_t longestName(const std::array<ValueName, Size> &names) {
  std::size_t longest = 0;
  for (const ValueName &name : names) longest = name.length > longest ? name.length : longest;
  return longest;
}
