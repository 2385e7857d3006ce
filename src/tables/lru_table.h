// A table of fixed capacity keyed by a short fixed-size text, which keeps the
// most recently touched entries: when it is full, a new key takes the place
// of the one touched least recently, and the table counts what it dropped.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <class Value, std::size_t Capacity, std::size_t KeySize>
class LruTable {
 public:
  // A key is its text padded with zero bytes, compared and hashed whole.
  using Key = std::array<char, KeySize>;
  static_assert(Capacity > 0 && Capacity < (std::size_t{1} << 31) && KeySize % sizeof(std::uint64_t) == 0);

  struct Touched {
    Value *value;
    bool added;  // the key was not in the table; `value` is fresh
  };

  // The entry for `key`, which becomes the most recent; made (in place of the
  // least recent one when the table is full) when it is absent.
  Touched touch(const Key &key) {
    const std::uint64_t hash = hashOf(key);
    std::size_t slot = hash & SlotMask;
    for (; slots_[slot] != Empty; slot = (slot + 1) & SlotMask) {
      const std::uint32_t at = slots_[slot] - 1;
      if (nodes_[at].hash == hash && nodes_[at].key == key) {
        moveToFront(at);
        return {&nodes_[at].value, false};
      }
    }
    std::uint32_t at = 0;
    if (used_ < Capacity) {
      at = static_cast<std::uint32_t>(used_++);
    } else {
      at = tail_ - 1;
      unlink(at);
      removeSlotOf(at);
      ++dropped_;
      // The slot found empty may have moved while the old entry's was freed.
      for (slot = hash & SlotMask; slots_[slot] != Empty;) slot = (slot + 1) & SlotMask;
    }
    nodes_[at].key = key;
    nodes_[at].hash = hash;
    nodes_[at].value = Value{};
    slots_[slot] = at + 1;
    pushFront(at);
    return {&nodes_[at].value, true};
  }

  std::size_t size() const { return used_; }
  std::uint64_t dropped() const { return dropped_; }
  const Key &keyAt(std::size_t i) const { return nodes_[i].key; }
  const Value &valueAt(std::size_t i) const { return nodes_[i].value; }

  void clear() {
    slots_.fill(Empty);
    used_ = 0;
    dropped_ = 0;
    head_ = tail_ = None;
  }

 private:
  // Twice the capacity or more, a power of two, so that probes stay short.
  static constexpr std::size_t SlotCount = std::bit_ceil(2 * Capacity);
  static constexpr std::size_t SlotMask = SlotCount - 1;
  // A slot, and each link of the order of use, holds an entry's index + 1,
  // so that a table that holds nothing is all zero bytes: the program's
  // tables then take no room in its file, and memory only as they fill.
  static constexpr std::uint32_t Empty = 0;
  static constexpr std::uint32_t None = 0;

  // A Value's fresh state should be all zero bytes too.
  struct Node {
    Key key{};
    std::uint64_t hash = 0;
    Value value{};
    std::uint32_t newer = None;
    std::uint32_t older = None;
  };

  // Pairs of the key's words, each pair's exclusive-or times its own odd
  // constant, summed, and the sum's high bits folded down: a key costs a few
  // multiplications, done independently of each other.
  static std::uint64_t hashOf(const Key &key) {
    constexpr std::size_t Words = KeySize / sizeof(std::uint64_t);
    constexpr std::size_t Half = (Words + 1) / 2;
    std::array<std::uint64_t, Words> word{};
    std::memcpy(word.data(), key.data(), KeySize);
    std::uint64_t hash = 0;
    std::uint64_t factor = 0x9E3779B97F4A7C15ULL;
    for (std::size_t i = 0; i < Half; ++i) {
      const std::uint64_t pair = word[i] ^ (i + Half < Words ? word[i + Half] >> 7 | word[i + Half] << 57 : 0);
      hash += (pair ^ (pair >> 29)) * factor;
      factor += 0x3C6EF372FE94F82AULL;
    }
    return hash ^ (hash >> 31);
  }

  void unlink(std::uint32_t at) {
    Node &n = nodes_[at];
    if (n.newer != None) nodes_[n.newer - 1].older = n.older;
    if (n.older != None) nodes_[n.older - 1].newer = n.newer;
    if (head_ == at + 1) head_ = n.older;
    if (tail_ == at + 1) tail_ = n.newer;
    n.newer = n.older = None;
  }

  void pushFront(std::uint32_t at) {
    nodes_[at].older = head_;
    nodes_[at].newer = None;
    if (head_ != None) nodes_[head_ - 1].newer = at + 1;
    head_ = at + 1;
    if (tail_ == None) tail_ = at + 1;
  }

  void moveToFront(std::uint32_t at) {
    if (head_ == at + 1) return;
    unlink(at);
    pushFront(at);
  }

  // Frees the slot of entry `at` and moves the later entries of its probe run
  // back, so that every entry stays reachable from its home slot.
  void removeSlotOf(std::uint32_t at) {
    std::size_t hole = nodes_[at].hash & SlotMask;
    while (slots_[hole] != at + 1) hole = (hole + 1) & SlotMask;
    slots_[hole] = Empty;
    for (std::size_t next = (hole + 1) & SlotMask; slots_[next] != Empty; next = (next + 1) & SlotMask) {
      const std::size_t home = nodes_[slots_[next] - 1].hash & SlotMask;
      // The entry at `next` may fill the hole when its home is not within
      // the run between the hole and it.
      const bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
      if (homeBetween) continue;
      slots_[hole] = slots_[next];
      slots_[next] = Empty;
      hole = next;
    }
  }

  std::array<Node, Capacity> nodes_{};
  std::array<std::uint32_t, SlotCount> slots_{};
  std::size_t used_ = 0;
  std::uint64_t dropped_ = 0;
  std::uint32_t head_ = None;  // the most recent
  std::uint32_t tail_ = None;  // the least recent
};
