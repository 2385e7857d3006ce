// Filter lists: a value passes as comparing it with each item, letter case
// folded a character at a time, says it should.
#include "decode/filters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "fast_paths.h"
#include "report/ascii.h"

namespace {

// The rule as plainly as it can be said: the whole call ignoring case, or
// for "CALL-*" the call alone or followed by '-'.
bool plainMatch(const std::string &item, const std::string &value) {
  const bool anySsid = item.size() > 2 && item.compare(item.size() - 2, 2, "-*") == 0;
  if (!anySsid) return sameIgnoringCase(item.c_str(), value.c_str());
  const std::string base = item.substr(0, item.size() - 2);
  if (value.size() < base.size() || !sameIgnoringCase(base.c_str(), value.substr(0, base.size()).c_str())) return false;
  return value.size() == base.size() || value[base.size()] == '-';
}

FilterText fieldOf(const std::string &value) {
  FilterText field{};
  std::memcpy(field.data(), value.data(), value.size() < FilterCapacity ? value.size() : FilterCapacity);
  return field;
}

TEST(FilterLists, EveryByteFoldsAsTheCharacterComparisonDoes) {
  // Each byte value in each position of a call of every length, against an
  // item that differs from it there only in letter case (or not at all).
  for (std::size_t length = 1; length <= FilterCapacity; ++length)
    for (std::size_t at = 0; at < length; ++at)
      for (int byte = 1; byte < 256; ++byte) {
        std::string value(length, 'K');
        value[at] = static_cast<char>(byte);
        std::string item = value;
        item[at] = static_cast<char>(lowerAscii(static_cast<unsigned char>(byte)));
        FilterList list{};
        addFilterItems(list, item.c_str(), FilterKind::Call);
        if (list.count != 1 || list.items[0].negated) continue;  // a "," or "!" is never part of a call
        const FilterText field = fieldOf(value);
        const bool plain = plainMatch(list.items[0].text.data(), value);
        useFastPaths(false);
        const bool twin = filterPasses(list, FilterKind::Call, &field, 1);
        useFastPaths(true);
        ASSERT_EQ(filterPasses(list, FilterKind::Call, &field, 1), plain) << "byte " << byte << " at " << at;
        ASSERT_EQ(twin, plain) << "the plain twin, byte " << byte << " at " << at << " of " << length;
      }
}

TEST(FilterLists, CallsWithAndWithoutAnySsidAsThePlainRuleSays) {
  const std::array<const char *, 7> items{"G8PZT", "g8pzt-*", "G8PZT-5", "ABCDEFGHIJKLM-*", "A-*", "G8PZ-*", "N0CALL"};
  const std::array<const char *, 10> values{"G8PZT",  "G8PZT-5", "g8pzt-15", "G8PZTX",          "G8PZ",
                                            "G8PZT-", "A",       "A-1",      "ABCDEFGHIJKLM-1", "ABCDEFGHIJKLMN"};
  for (const char *item : items)
    for (const char *value : values) {
      FilterList list{};
      addFilterItems(list, item, FilterKind::Call);
      const FilterText field = fieldOf(value);
      EXPECT_EQ(filterPasses(list, FilterKind::Call, &field, 1), plainMatch(item, value)) << item << " / " << value;
      FilterList hidden{};
      addFilterItems(hidden, (std::string("!") + item).c_str(), FilterKind::Call);
      EXPECT_EQ(filterPasses(hidden, FilterKind::Call, &field, 1), !plainMatch(item, value)) << "!" << item;
    }
}

}  // namespace
