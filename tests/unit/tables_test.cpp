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

#include "core/settings.h"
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
