// Filter lists: reading an option's items, and whether a frame's values pass.
#include "decode/filters.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "decode/l2_names.h"
#include "fast_paths.h"
#include "report/ascii.h"
#include "report/number.h"

namespace {

constexpr char ListSeparator = ',';
constexpr char Negation = '!';
constexpr char AnySsid[] = "-*";
constexpr std::size_t AnySsidLength = sizeof AnySsid - 1;

// Sixteen bytes of text, zero past its end, as two words (the first byte
// in the lowest, whatever the machine).
struct Words {
  std::uint64_t low;
  std::uint64_t high;
};

Words wordsOf(const FilterText &text) {
  return {loadWord(reinterpret_cast<const unsigned char *>(text.data())),
          loadWord(reinterpret_cast<const unsigned char *>(text.data()) + sizeof(std::uint64_t))};
}
static_assert(sizeof(FilterText) == sizeof(Words));

// ASCII capitals in lower case, eight bytes at a time: a byte gets 0x20
// added when it is below 0x80, at least 'A' and at most 'Z'.
std::uint64_t lowerWord(std::uint64_t x) {
  constexpr std::uint64_t Ones = 0x0101010101010101;
  const std::uint64_t seven = x & (0x7F * Ones);
  const std::uint64_t atLeastA = seven + (0x80 - 'A') * Ones;
  const std::uint64_t pastZ = seven + (0x80 - 'Z' - 1) * Ones;
  const std::uint64_t upper = ~x & (atLeastA ^ pastZ) & (0x80 * Ones);
  return x | upper >> 2;
}

// A call matches its item whole (two words compared, the folded item being
// zero past its end too), or for "G8PZT-*" as G8PZT itself or G8PZT
// followed by an SSID.
bool callMatches(const FilterItem &item, const Words &value, const FilterText &text) {
  const Words wanted = wordsOf(item.folded);
  if (!item.anySsid) return ((value.low ^ wanted.low) | (value.high ^ wanted.high)) == 0;
  const std::size_t bits = item.length * 8;
  const std::uint64_t lowMask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  const std::uint64_t highMask = bits <= 64 ? 0 : (std::uint64_t{1} << (bits - 64)) - 1;
  if ((((value.low ^ wanted.low) & lowMask) | ((value.high ^ wanted.high) & highMask)) != 0) return false;
  return text[item.length] == '\0' || text[item.length] == '-';
}

bool frameTypeMatches(const FilterItem &item, const char *value) {
  if (sameIgnoringCase(item.text.data(), value)) return true;
  for (const FrameTypeMember &member : FrameTypeClasses)
    if (sameIgnoringCase(item.text.data(), member.className) && sameIgnoringCase(member.frameType, value)) return true;
  return false;
}

// The plain twin of callMatches: the item's text against the value, a
// character at a time.
bool callMatchesPlain(const FilterItem &item, const FilterText &value) {
  if (!item.anySsid) return sameIgnoringCase(item.folded.data(), value.data());
  for (std::size_t i = 0; i < item.length; ++i)
    if (lowerAscii(static_cast<unsigned char>(value[i])) != static_cast<unsigned char>(item.folded[i])) return false;
  return value[item.length] == '\0' || value[item.length] == '-';
}

template <bool Fast>
bool itemMatches(const FilterItem &item, FilterKind kind, const FilterText &value, const Words &folded) {
  switch (kind) {
    case FilterKind::Call:
    case FilterKind::Name:
      return Fast ? callMatches(item, folded, value) : callMatchesPlain(item, value);
    case FilterKind::Port:
      return item.number == decimalValue(value.data());
    case FilterKind::FrameType:
      return frameTypeMatches(item, value.data());
  }
  return false;
}

// Whether the item matches one of the values, of a kind known as it is
// compiled: the loop over a list of calls then compares words and nothing
// else.
template <FilterKind Kind, bool Fast>
bool matchesOne(const FilterItem &item, const FilterText *values, const Words *folded, std::size_t valueCount) {
  for (std::size_t v = 0; v < valueCount; ++v)
    if (itemMatches<Fast>(item, Kind, values[v], folded[v])) return true;
  return false;
}

template <FilterKind Kind, bool Fast>
bool passesAs(const FilterList &list, const FilterText *values, std::size_t valueCount) {
  constexpr std::size_t MostValues = 2;
  std::array<Words, MostValues> folded{};
  valueCount = valueCount < MostValues ? valueCount : MostValues;
  for (std::size_t v = 0; v < valueCount; ++v) {
    const Words w = wordsOf(values[v]);
    folded[v] = {lowerWord(w.low), lowerWord(w.high)};
  }
  bool wanted = false;
  bool matched = false;
  for (std::size_t i = 0; i < list.count; ++i) {
    const FilterItem &item = list.items[i];
    const bool matches = matchesOne<Kind, Fast>(item, values, folded.data(), valueCount);
    if (item.negated) {
      if (matches) return false;
    } else {
      wanted = true;
      matched = matched || matches;
    }
  }
  return !wanted || matched;
}

}  // namespace

void addFilterItems(FilterList &list, const char *argument, FilterKind kind) {
  const bool negated = *argument == Negation;
  if (negated) ++argument;
  bool portGiven = false;
  while (*argument != '\0') {
    const std::size_t length = std::strcspn(argument, ",");
    FilterItem item{};
    const std::size_t kept = length < FilterCapacity ? length : FilterCapacity;
    std::memcpy(item.text.data(), argument, kept);
    item.text[kept] = '\0';
    item.negated = negated;
    item.anySsid = kind == FilterKind::Call && kept > AnySsidLength &&
                   std::strcmp(item.text.data() + kept - AnySsidLength, AnySsid) == 0;
    item.number = decimalValue(argument);
    item.length = kept - (item.anySsid ? AnySsidLength : 0);
    for (std::size_t i = 0; i < item.length; ++i)
      item.folded[i] = static_cast<char>(
          lowerAscii(static_cast<unsigned char>(item.text[i])));  // the whole item, as atoi reads it, not its cut
    argument += length;
    if (*argument == ListSeparator) ++argument;
    if (kept == 0 || (kind == FilterKind::Port && item.number == 0)) continue;
    // A port is shown as the number it is read as ("-p 01" is port 1).
    if (kind == FilterKind::Port) std::snprintf(item.text.data(), item.text.size(), "%d", item.number);
    portGiven = true;
    if (list.count == list.items.size()) {
      ++list.dropped;
      continue;
    }
    list.items[list.count++] = item;
  }
  if (kind == FilterKind::Port && !portGiven) list = FilterList{};
}

bool filterPasses(const FilterList &list, FilterKind kind, const FilterText *values, std::size_t valueCount) {
  if (!fastPathsOn()) {
    switch (kind) {
      case FilterKind::Call:
        return passesAs<FilterKind::Call, false>(list, values, valueCount);
      case FilterKind::Name:
        return passesAs<FilterKind::Name, false>(list, values, valueCount);
      default:
        break;
    }
  }
  switch (kind) {
    case FilterKind::Call:
      return passesAs<FilterKind::Call, true>(list, values, valueCount);
    case FilterKind::Port:
      return passesAs<FilterKind::Port, true>(list, values, valueCount);
    case FilterKind::FrameType:
      return passesAs<FilterKind::FrameType, true>(list, values, valueCount);
    case FilterKind::Name:
      return passesAs<FilterKind::Name, true>(list, values, valueCount);
  }
  return true;
}

bool filterPasses(const FilterList &list, FilterKind kind, const char *value) {
  FilterText text{};
  for (std::size_t i = 0; i < FilterCapacity && value[i] != '\0'; ++i) text[i] = value[i];
  return filterPasses(list, kind, &text, 1);
}

std::size_t filterItemsText(const FilterList &list, bool negated, char *out, std::size_t capacity) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < list.count; ++i) {
    const FilterItem &item = list.items[i];
    if (item.negated != negated) continue;
    const std::size_t length = std::strlen(item.text.data());
    const bool separated = at != 0;
    if (at + separated + length + 1 > capacity) break;
    if (separated) out[at++] = ListSeparator;
    std::memcpy(out + at, item.text.data(), length);
    at += length;
  }
  if (capacity != 0) out[at] = '\0';
  return at;
}

bool isKnownFrameType(const char *item) {
  for (const ValueName &name : FrameTypes)
    if (sameIgnoringCase(item, name.text)) return true;
  for (const FrameTypeMember &member : FrameTypeClasses)
    if (sameIgnoringCase(item, member.className)) return true;
  return false;
}
