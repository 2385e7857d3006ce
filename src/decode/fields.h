// Optional fields: the keys a decoder writes only when the report has them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "core/trace_text.h"
#include "fast_paths.h"
#include "report/ascii.h"
#include "report/json.h"
#include "report/key.h"
#include "report/number.h"

// The largest capacity an optional field may have.
inline constexpr std::size_t OptionalFieldCapacity = 2047;

// An optional field, written when its key is present as: the prefix, then
// (for a field that stands on a line of its own) the margin, then the label
// and the value. What comes before the value is put together once, at
// compile time, and added as one short text.
struct OptionalField {
  SearchKey key;
  std::size_t capacity;  // the most characters of the value kept, OptionalFieldCapacity at most
  ShortText lead;        // the prefix, the margin when on a line of its own, the label
  // Another key the field depends on: without it the field is not shown.
  SearchKey needs;
  // A payload, written as --text asks (see decode/payload.h).
  bool payload = false;

  consteval OptionalField(SearchKey fieldKey, std::size_t fieldCapacity, ShortText prefix, bool newLine = false,
                          const char *label = "", SearchKey needsKey = {}, bool isPayload = false)
      : key(fieldKey),
        capacity(fieldCapacity < OptionalFieldCapacity ? fieldCapacity : OptionalFieldCapacity),
        lead(prefix + (newLine ? Margin : "") + label),
        needs(needsKey),
        payload(isPayload) {}
};

// Adds each field of `fields` that `text` has to `line` (trace text being
// put together), in order; returns whether it wrote any.
bool writeOptionalFields(TraceText &line, const char *text, std::span<const OptionalField> fields);

// Whether no field of `fields` depends on another key.
template <std::size_t N>
constexpr bool noneNeedsAKey(const std::array<OptionalField, N> &fields) {
  for (const OptionalField &field : fields)
    if (field.needs.present()) return false;
  return true;
}

// Writes each field of `fields` whose value `found` holds (as
// json_findValues finds them, in the same order) to `line`; returns whether
// it wrote any. For fields that need no other key (see noneNeedsAKey).
bool writeFoundFields(TraceText &line, std::span<const OptionalField> fields, std::span<const FoundValue> found);

// writeFoundFields for a line of short fields (a NODES route), which it
// writes the same, byte for byte. With fast paths on and the room for the
// longest such line free, the room is tested once for the whole line, each
// lead is stored as one block, and each value as one block of sixteen bytes
// when that many may be read from it: the values found show that the bytes
// up to the end of the last of them may (none of them stands past the
// text's terminator), so a route's call, alias and via, which its later
// fields follow, go without a look at their lengths.
template <const auto &Fields>
[[gnu::always_inline]] inline bool writeFoundShortFields(TraceText &line,
                                                         std::span<const FoundValue, std::size(Fields)> found) {
  static_assert(noneNeedsAKey(Fields), "written by writeFoundFields");
#if ZELKTRACE_SIMD
  constexpr std::size_t Block = ShortText::Room;
  static_assert(std::ranges::all_of(Fields, [](const OptionalField &field) { return field.capacity <= Block; }),
                "each value is copied as one block");
  constexpr std::size_t LongestLine = [] {
    std::size_t length = 0;
    for (const OptionalField &field : Fields) length += field.lead.length + field.capacity;
    return length;
  }();
  if (char *out = fastPathsOn() ? line.openRoom(LongestLine + Block) : nullptr) {
    // Just past the last byte known readable: the furthest end of a value.
    std::uintptr_t readable = 0;
    for (const FoundValue &value : found)
      if (value.value != nullptr) readable = std::max(readable, reinterpret_cast<std::uintptr_t>(value.end));
    if (readable == 0) return false;
    ++readable;
    // Each field in turn, its lead and capacity known as it is compiled.
    const auto writeEach = [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            constexpr ShortText Lead = Fields[I].lead;
            constexpr std::size_t Capacity = Fields[I].capacity;
            const char *text = found[I].value;
            if (text == nullptr) return;
            putShortText(out, Lead);
            char *const at = out + Lead.length;
            text += *text == '"';  // a string's value begins after its quote
            const auto length = std::min(static_cast<std::size_t>(found[I].end - text), Capacity);
            if (readable - reinterpret_cast<std::uintptr_t>(text) >= Block)
              copyShownBlock(at, text);
            else
              copyShownWide(at, text, length);
            out = at + length;
          }(),
          ...);
    };
    writeEach(std::make_index_sequence<std::size(Fields)>());
    line.closeRoom(out);
    return true;
  }
#endif
  return writeFoundFields(line, Fields, found);
}

// Adds a value that json_findValue or json_findValues found to `line` as
// json_copyValue would copy it (at most `capacity` characters, control bytes
// shown as '.'), read once, straight from where it stands; returns the
// characters added (none when the key is absent).
inline std::size_t addFoundValue(TraceText &line, const FoundValue &found, std::size_t capacity) {
  const ValueText value = json_valueText(found, capacity);
  return line.addShown(value.text, value.length);
}

// Whether a found value, as json_copyValue would copy it (at most
// `capacity` characters, control bytes shown as '.'), is exactly `text`;
// false when the key is absent. Compared where the value stands.
inline bool foundValueIs(const FoundValue &found, std::size_t capacity, const char *text) {
  const ValueText value = json_valueText(found, capacity);
  if (value.text == nullptr) return false;
  // A shown character is never a terminator, so a shorter `text` differs.
  for (std::size_t i = 0; i < value.length; ++i)
    if (shownCharacter(value.text[i]) != text[i]) return false;
  return text[value.length] == '\0';
}

// A name that values are compared with (a record type, a protocol, a
// transport datagram's name): printable ASCII without '.', so that a value
// shows as the name exactly when its own bytes are the name's, since no
// byte that would show as '.' can then be among them. Checked as the
// program is compiled.
struct ValueName {
  const char *text;
  std::size_t length;

  template <std::size_t N>
  consteval ValueName(const char (&name)[N]) : text(name), length(N - 1) {  // NOLINT: converts from a literal
    for (std::size_t i = 0; i + 1 < N; ++i)
      if (name[i] < ' ' || name[i] > '~' || name[i] == '.') throw "a value name is printable ASCII without '.'";
  }
};

// Whether a found value, as json_copyValue would copy it, is the name: what
// foundValueIs finds, its plain twin, with the lengths compared first and
// the bytes then compared as they stand.
inline bool foundValueIsName(const FoundValue &found, std::size_t capacity, const ValueName &name) {
  if (!fastPathsOn()) return foundValueIs(found, capacity, name.text);
  const ValueText value = json_valueText(found, capacity);
  return value.text != nullptr && value.length == name.length && std::memcmp(value.text, name.text, name.length) == 0;
}

// The first character of a found value as json_copyValue would copy it, or
// '\0' when the key is absent or the copy empty.
inline char foundValueFirst(const FoundValue &found, std::size_t capacity) {
  const ValueText value = json_valueText(found, capacity);
  return value.length > 0 ? shownCharacter(value.text[0]) : '\0';
}

// The number in a found value's copy (at most `capacity` characters,
// control bytes shown as '.'), as decimalValue reads the copy; the plain
// twin of foundValueNumber, which reads it where it stands.
std::int32_t foundValueNumberOfCopy(const FoundValue &found, std::size_t capacity);

// The number in a found value, as wideDecimalValue reads its copy (see
// foundValueWideNumberOfCopy), read where it stands; 0 when the key is
// absent. In 64 bits, for times, which pass 2^31 seconds in 2038.
std::int64_t foundValueWideNumberOfCopy(const FoundValue &found, std::size_t capacity);
inline std::int64_t foundValueWideNumber(const FoundValue &found, std::size_t capacity) {
  if (!fastPathsOn()) return foundValueWideNumberOfCopy(found, capacity);
  const ValueText value = json_valueText(found, capacity);
  // The copy keeps space and TAB, but shows the other white space (LF to
  // CR) as '.', where the number ends before it has begun.
  std::size_t i = 0;
  while (i < value.length && (value.text[i] == ' ' || value.text[i] == '\t')) ++i;
  if (i < value.length && isAsciiSpace(static_cast<unsigned char>(value.text[i]))) return 0;
  return wideDecimalValue(value.text + i, value.length - i);
}

// The same number as decimalValue reads it: the low 32 bits.
inline std::int32_t foundValueNumber(const FoundValue &found, std::size_t capacity) {
  if (!fastPathsOn()) return foundValueNumberOfCopy(found, capacity);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(foundValueWideNumber(found, capacity)));
}

// Exact comparison of whole texts, letter case counting.
inline bool equals(const char *a, const char *b) { return std::strcmp(a, b) == 0; }
