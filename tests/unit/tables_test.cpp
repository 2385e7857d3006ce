// The tables of what is heard: the fixed table that keeps the most recent
// keys, against a plain model of it, and the moments of --heard-every, on a
// clock the test sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/settings.h"
#include "tables/key_text.h"
#include "tables/lru_table.h"
#include "tables/tables.h"

namespace {

constexpr std::size_t Room = 64;
constexpr std::size_t KeySize = 16;
using Table = LruTable<int, Room, KeySize>;

Table::Key keyOf(unsigned n) {
  Table::Key key{};
  std::snprintf(key.data(), key.size(), "K%u", n);
  return key;
}

// A few thousand touches of keys drawn from a set several times the room,
// some keys far more often than others, so that the table fills, evicts and
// finds keys whose probe runs have been shifted back. The model is a list
// of keys, most recent first, and a map of each key's value.
TEST(LruTable, KeepsTheMostRecentKeysAsAPlainModelDoes) {
  static Table table;  // static: the table is larger than a test's stack needs to be
  table.clear();
  std::list<std::string> recent;
  std::map<std::string, int> values;
  std::uint64_t dropped = 0;
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    const unsigned n = random() % 4 == 0 ? static_cast<unsigned>(random() % 400) : static_cast<unsigned>(random() % 80);
    const Table::Key key = keyOf(n);
    const std::string name(key.data());
    const Table::Touched touched = table.touch(key);
    const auto at = std::find(recent.begin(), recent.end(), name);
    ASSERT_EQ(touched.added, at == recent.end()) << "step " << step << " key " << name;
    if (at != recent.end()) {
      ASSERT_EQ(*touched.value, values[name]) << "step " << step;
      recent.erase(at);
    } else if (recent.size() == Room) {
      values.erase(recent.back());
      recent.pop_back();
      ++dropped;
    }
    recent.push_front(name);
    *touched.value = step;
    values[name] = step;
    ASSERT_EQ(table.size(), recent.size());
    ASSERT_EQ(table.dropped(), dropped);
  }
  // What the table holds at the end is what the model holds.
  std::map<std::string, int> held;
  for (std::size_t i = 0; i < table.size(); ++i) held[table.keyAt(i).data()] = table.valueAt(i);
  EXPECT_EQ(held, values);
}

// The sixteen bytes putKeyText stores for `value`, zero padded.
std::string byteLoop(std::size_t capacity, TableText value) {
  std::array<char, 16> bytes{};
  putKeyText(bytes.data(), capacity, value);
  return std::string(bytes.data(), bytes.size());
}

std::string bytesOf(KeyWords words) {
  std::array<char, 16> bytes{};
  putKeyWords(bytes.data(), words);
  return std::string(bytes.data(), bytes.size());
}

// The word-at-a-time fold against the byte loop it stands in for: every
// length from none to past the capacity, each byte either side of the small
// letters, bytes with the top bit set (0xE1 is 'a' with it), control bytes.
// (A ZELKTRACE_PLAIN build compares the twin with itself and the loop.)
// Each text is a heap block of its length and the bytes a value may be read
// past (TableTextReadable, filled with small letters the fold must leave
// out), so that the sanitizer build sees any read beyond them.
TEST(TableKeys, FoldedWordsMatchTheByteLoop) {
  const std::string alphabet = std::string("`az{@AZ[g8pzt-1") + "\xE1\xFA\x80\xFF\x01\x1F\x7F 9";
  for (const std::size_t capacity : {std::size_t{6}, std::size_t{9}, FilterCapacity}) {
    for (std::size_t length = 0; length <= 17; ++length) {
      for (std::size_t start = 0; start < alphabet.size(); ++start) {
        std::vector<char> text(std::max(length, TableTextReadable), 'q');
        for (std::size_t i = 0; i < length; ++i) text[i] = alphabet[(start + i * 7) % alphabet.size()];
        const TableText value{text.data(), length};
        const std::string fast = bytesOf(keyWords(capacity, value));
        const std::string plain = bytesOf(plainKeyWords(capacity, value));
        ASSERT_EQ(fast, byteLoop(capacity, value)) << "capacity " << capacity << " length " << length;
        ASSERT_EQ(plain, fast) << "capacity " << capacity << " length " << length;
      }
    }
    EXPECT_EQ(bytesOf(keyWords(capacity, TableText{})), std::string(16, '\0'));
  }
}

TEST(TableKeys, NumbersReadFromTheirLeadingDigits) {
  const struct {
    const char *text;
    std::int32_t number;
  } cases[] = {
      {"192", 192},
      {"  7", 7},
      {"12a", 12},
      {"abc", -1},
      {"", -1},
      {" ", -1},
      {"-5", -1},
      {"0", 0},
      {"123456789", 123456789},
      {"1234567890", 999999999},
      {"123456789x", 123456789},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    const std::size_t length = text.size();
    text.resize(length + TableTextReadable, '7');  // digits past the value count for nothing
    EXPECT_EQ(tableNumber(TableText{text.data(), length}), c.number) << "'" << c.text << "'";
  }
  EXPECT_EQ(tableNumber(TableText{}), -1);
  EXPECT_EQ(tableNumber(TableText{"42\0\0\0\0\0\0\0", 1}), 4) << "the value's length bounds it";
}

// The leading digits, one by one, as the word reading stands in for.
std::int32_t numberByLoop(const char *text, std::size_t length) {
  std::size_t at = 0;
  while (at < length && text[at] == ' ') ++at;
  std::int64_t number = 0;
  std::size_t digits = 0;
  for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) number = number * 10 + (text[at] - '0');
  if (digits == 0) return -1;
  return digits > 9 ? 999999999 : static_cast<std::int32_t>(number);
}

// Every length to past the nine digits kept, digits mixed with the bytes
// either side of them, a carry's byte (0xFA + 6 passes 0xFF) and spaces,
// each text a heap block of its length and the bytes it may be read past,
// those digits again.
TEST(TableKeys, NumbersReadAsWordsMatchTheDigitLoop) {
  const std::string alphabet = std::string("0123456789") + "/:" + "\xFA\xFF\x80 \x06" + "95";
  for (std::size_t length = 0; length <= 11; ++length) {
    for (std::size_t start = 0; start < alphabet.size(); ++start) {
      for (const std::size_t digitsFirst : {std::size_t{0}, std::size_t{3}, length}) {
        std::vector<char> text(std::max(length, TableTextReadable), '8');
        for (std::size_t i = 0; i < length; ++i)
          text[i] =
              i < digitsFirst ? static_cast<char>('0' + (start + i) % 10) : alphabet[(start + i * 5) % alphabet.size()];
        ASSERT_EQ(tableNumber(TableText{text.data(), length}), numberByLoop(text.data(), length))
            << "'" << std::string(text.data(), length) << "'";
      }
    }
  }
}

class TableSchedule : public testing::Test {
 protected:
  void SetUp() override {
    resetSettings();
    resetTables();
  }
  void TearDown() override {
    resetSettings();
    resetTables();
  }
};

TEST_F(TableSchedule, NeverDueWithoutAnInterval) {
  EXPECT_FALSE(tablesDue(0));
  EXPECT_FALSE(tablesDue(1000000000));
  EXPECT_EQ(msUntilTablesDue(5), -1);
}

// Every ten seconds from the first look; a run held up past several moments
// writes once and keeps to the beat.
TEST_F(TableSchedule, DueEveryIntervalFromTheFirstLook) {
  TablesEvery = 10;
  EXPECT_FALSE(tablesDue(5000));  // the count starts here
  EXPECT_EQ(msUntilTablesDue(5000), 10000);
  EXPECT_FALSE(tablesDue(14999));
  EXPECT_EQ(msUntilTablesDue(14999), 1);
  EXPECT_TRUE(tablesDue(15000));
  EXPECT_FALSE(tablesDue(15000));
  EXPECT_EQ(msUntilTablesDue(20000), 5000);
  EXPECT_TRUE(tablesDue(25001));
  EXPECT_TRUE(tablesDue(61000));  // 35 and 45 and 55 passed unseen: once
  EXPECT_FALSE(tablesDue(64999));
  EXPECT_EQ(msUntilTablesDue(61000), 4000);
  EXPECT_TRUE(tablesDue(65000));
  EXPECT_EQ(msUntilTablesDue(90000), 0);  // overdue: no wait
}

}  // namespace
