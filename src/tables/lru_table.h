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
  Touched touch(const Key &key) { return touch(key, hashOf(key)); }

  // The same with the key's hash worked out by the caller, who may have most
  // of it from parts the keys share; every touch of one table must hash a
  // key alike.
  Touched touch(const Key &key, std::uint64_t hash) {
    std::size_t slot = hash & SlotMask;
    for (; slots_[slot] != Empty; slot = (slot + 1) & SlotMask) {
      const std::uint32_t at = slots_[slot] - 1;
      if (nodes_[at].hash == hash && sameKey(nodes_[at].key, key)) {
        moveToFront(at + 1);
        return {&nodes_[at].value, false};
      }
    }
    std::uint32_t at = 0;
    if (used_ < Capacity) {
      at = static_cast<std::uint32_t>(used_++);
    } else {
      at = links_[Ring].newer - 1;
      unlink(at + 1);
      removeSlotOf(at);
      ++dropped_;
      // The slot found empty may have moved while the old entry's was freed.
      for (slot = hash & SlotMask; slots_[slot] != Empty;) slot = (slot + 1) & SlotMask;
    }
    nodes_[at].key = key;
    nodes_[at].hash = hash;
    nodes_[at].value = Value{};
    slots_[slot] = at + 1;
    pushFront(at + 1);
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
    links_[Ring] = Link{};
  }

 private:
  // Four times the capacity or more, a power of two, so that nearly every
  // probe ends at its first slot (with twice, the probes' lengths varied
  // enough to cost the routing mix 3% of its time in mispredicted ends).
  static constexpr std::size_t SlotCount = std::bit_ceil(4 * Capacity);
  static constexpr std::size_t SlotMask = SlotCount - 1;
  // A slot, and each link of the order of use, holds an entry's index + 1,
  // so that a table that holds nothing is all zero bytes: the program's
  // tables then take no room in its file, and memory only as they fill.
  static constexpr std::uint32_t Empty = 0;

  // The order of use is a ring of links, in an array of their own beside the
  // entries: entry i's links at i + 1, and at 0 (Ring) the ring's own, whose
  // older link is the most recent entry and whose newer link the least
  // recent. With the ring closed on itself, moving an entry takes no test of
  // whether it or its neighbours are at an end; an empty ring is zero bytes.
  struct Link {
    std::uint32_t newer = 0;
    std::uint32_t older = 0;
  };
  static constexpr std::uint32_t Ring = 0;

  // A Value's fresh state should be all zero bytes too.
  struct Node {
    Key key{};
    std::uint64_t hash = 0;
    Value value{};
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

  // Whether two keys are the same, compared a word at a time.
  static bool sameKey(const Key &a, const Key &b) {
    std::uint64_t differ = 0;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < KeySize; i += sizeof(std::uint64_t)) {
      std::uint64_t x = 0;
      std::uint64_t y = 0;
      std::memcpy(&x, a.data() + i, sizeof x);
      std::memcpy(&y, b.data() + i, sizeof y);
      differ |= x ^ y;
    }
    return differ == 0;
  }

  // Takes the entry whose links are at `link` out of the ring.
  void unlink(std::uint32_t link) {
    const Link l = links_[link];
    links_[l.newer].older = l.older;
    links_[l.older].newer = l.newer;
  }

  // Puts the entry whose links are at `link` in the ring as the most recent.
  void pushFront(std::uint32_t link) {
    const std::uint32_t head = links_[Ring].older;
    links_[link] = {Ring, head};
    links_[head].newer = link;
    links_[Ring].older = link;
  }

  void moveToFront(std::uint32_t link) {
    if (links_[Ring].older == link) return;
    unlink(link);
    pushFront(link);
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
  std::array<Link, Capacity + 1> links_{};
};
