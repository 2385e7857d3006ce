// Filter lists: reading an option's items, and whether a frame's values pass.
#include "decode/filters.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "decode/l2_names.h"
#include "report/ascii.h"
#include "report/number.h"

namespace {

constexpr char ListSeparator = ',';
constexpr char Negation = '!';
constexpr char AnySsid[] = "-*";
constexpr std::size_t AnySsidLength = sizeof AnySsid - 1;

// The first `length` characters of `a` against the whole of `b`, ignoring
// letter case.
bool sameStartIgnoringCase(const char *a, const char *b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char x = lowerAscii(static_cast<unsigned char>(a[i]));
    if (x == '\0' || x != lowerAscii(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool callMatches(const FilterItem &item, const char *value) {
  if (!item.anySsid) return sameIgnoringCase(item.text.data(), value);
  // "G8PZT-*": G8PZT itself, or G8PZT followed by an SSID.
  const std::size_t base = std::strlen(item.text.data()) - AnySsidLength;
  return sameStartIgnoringCase(value, item.text.data(), base) && (value[base] == '\0' || value[base] == '-');
}

bool frameTypeMatches(const FilterItem &item, const char *value) {
  if (sameIgnoringCase(item.text.data(), value)) return true;
  for (const FrameTypeMember &member : FrameTypeClasses)
    if (sameIgnoringCase(item.text.data(), member.className) && sameIgnoringCase(member.frameType, value)) return true;
  return false;
}

bool itemMatches(const FilterItem &item, FilterKind kind, const char *value) {
  switch (kind) {
    case FilterKind::Call:
      return callMatches(item, value);
    case FilterKind::Port:
      return item.number == decimalValue(value);
    case FilterKind::FrameType:
      return frameTypeMatches(item, value);
    case FilterKind::Name:
      return sameIgnoringCase(item.text.data(), value);
  }
  return false;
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
    item.number = decimalValue(argument);  // the whole item, as atoi reads it, not its cut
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

bool filterPasses(const FilterList &list, FilterKind kind, const char *const *values, std::size_t valueCount) {
  bool wanted = false;
  bool matched = false;
  for (std::size_t i = 0; i < list.count; ++i) {
    const FilterItem &item = list.items[i];
    bool matches = false;
    for (std::size_t v = 0; v < valueCount && !matches; ++v) matches = itemMatches(item, kind, values[v]);
    if (item.negated) {
      if (matches) return false;
    } else {
      wanted = true;
      matched = matched || matches;
    }
  }
  return !wanted || matched;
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
