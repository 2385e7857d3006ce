// Search keys: a key as lookups compare it, worked out once (for the
// program's own keys, at compile time) instead of on every lookup.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "report/ascii.h"

// The longest key that may be catalogued (see CataloguedKeys); the
// program's keys are at most 10 characters.
inline constexpr std::size_t KeyCapacity = 15;

// A short text in lower case as two words, for comparison with one
// instruction each: eight characters or more as the first eight and the
// last eight (which overlap below sixteen), fewer as themselves in the
// first word. The first character is the lowest byte of a word.
struct KeyWords {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  constexpr bool operator==(const KeyWords &) const = default;
};

constexpr std::uint64_t packLowered(const unsigned char *c, std::size_t n) {
  std::uint64_t word = 0;
  for (std::size_t i = n; i-- > 0;) word = word << 8 | lowerAscii(c[i]);
  return word;
}

constexpr KeyWords keyWords(const unsigned char *c, std::size_t length) {
  if (length < 8) return {packLowered(c, length), 0};
  return {packLowered(c, 8), packLowered(c + length - 8, 8)};
}

// The keys the decoders ask for. The quote index gives each of them a place
// in one table per report, of where that key first occurs and of which of
// them each text between quotes is, filled in one walk over the report's
// quotes; a lookup of one of them reads the table instead of walking. Any
// other key is found by scanning the report, and a key set may hold none.
inline constexpr std::array CataloguedKeys{
    "@type",    "alias",     "arpHwLen", "arpHwType", "arpOp",    "arpPtcl",    "arpSndAddr", "arpSndHw",  "arpTgtAddr",
    "arpTgtHw", "bpqSpy",    "call",     "chokeFlag", "cr",       "dest",       "dirn",       "fromAlias", "fromCct",
    "hops",     "icrc",      "ilen",     "info",      "ipFrom",   "ipID",       "ipLen",      "ipProto",   "ipPtcl",
    "ipTTL",    "ipTo",      "isBBS",    "isDXClUS",  "isKWChat", "isNode",     "isPMS",      "isQBChat",  "isRF",
    "isRMS",    "l2Type",    "l3Type",   "l3dst",     "l3src",    "l4Family",   "l4Proto",    "l4t1",      "l4type",
    "latitude", "longitude", "moreFlag", "nakFlag",   "nodes",    "nrrId",      "nrrRoute",   "paylen",    "payload",
    "pf",       "pid",       "port",     "ptcl",      "qual",     "reportFrom", "rseq",       "rxSeq",     "service",
    "software", "srcNode",   "srcUser",  "srce",      "time",     "timestamp",  "toCct",      "tseq",      "tt",
    "ttl",      "txSeq",     "type",     "tzMins",    "version",  "via",        "window",
};
inline constexpr std::size_t CatalogueSize = CataloguedKeys.size();
inline constexpr std::uint8_t NotCatalogued = 0xFF;

struct CataloguedKey {
  KeyWords words{};  // in lower case
  // The bit that tells a capital from its small letter, in each byte of
  // `words` that is a letter: a text is the key when its words differ from
  // `words` in no other bit.
  KeyWords caseBits{};
  std::size_t length = 0;
};

// The case bit of each letter among the `length` characters at `c`, packed
// as keyWords packs them.
constexpr KeyWords caseBitsOf(const unsigned char *c, std::size_t length) {
  std::array<unsigned char, KeyCapacity> bits{};
  for (std::size_t i = 0; i < length; ++i) bits[i] = lowerAscii(c[i]) != upperAscii(c[i]) ? 0x20 : 0;
  if (length < 8) return {packLowered(bits.data(), length), 0};
  return {packLowered(bits.data(), 8), packLowered(bits.data() + length - 8, 8)};
}

inline constexpr std::array<CataloguedKey, CatalogueSize> Catalogue = [] {
  std::array<CataloguedKey, CatalogueSize> entries{};
  for (std::size_t k = 0; k < CatalogueSize; ++k) {
    std::array<unsigned char, KeyCapacity> characters{};
    std::size_t length = 0;
    for (; CataloguedKeys[k][length] != '\0'; ++length)
      characters[length] = static_cast<unsigned char>(CataloguedKeys[k][length]);
    entries[k].words = keyWords(characters.data(), length);
    entries[k].caseBits = caseBitsOf(characters.data(), length);
    entries[k].length = length;
  }
  return entries;
}();

// The shortest catalogued key; a shorter text (as the glue ":" and ","
// between keys and values) is none of them.
inline constexpr std::size_t CataloguedShortest = [] {
  std::size_t shortest = KeyCapacity;
  for (const CataloguedKey &key : Catalogue) shortest = key.length < shortest ? key.length : shortest;
  return shortest;
}();

// The lowest first character of a catalogued key in either case; a text
// that begins with a lower one (as the glue ":" and "," and what stands
// between them and a number) is none of them.
inline constexpr unsigned char CataloguedLowestFirst = [] {
  unsigned char lowest = 0xFF;
  for (const char *key : CataloguedKeys) {
    const auto first = static_cast<unsigned char>(key[0]);
    for (const unsigned char c : {first, lowerAscii(first), upperAscii(first)}) lowest = c < lowest ? c : lowest;
  }
  return lowest;
}();
static_assert(CataloguedLowestFirst > ':' && CataloguedLowestFirst > ',');

// The longest catalogued key; a longer text is none of them.
inline constexpr std::size_t CataloguedLongest = [] {
  std::size_t longest = 0;
  for (const CataloguedKey &key : Catalogue) longest = key.length > longest ? key.length : longest;
  return longest;
}();

// Where the text between two quotes is looked up in the table of
// catalogued keys: a hash of its first eight characters (those past a
// shorter text's end as zero bytes), each with the bit set that tells an
// ASCII capital from its small letter (so that the hash ignores case),
// under the first multiplier that gives every catalogued key a slot of its
// own. A slot holds its key's first word, so that the text is compared with
// it at once; the zero bytes past a short key's end tell its length apart.
inline constexpr unsigned CatalogueSlotBits = 9;
inline constexpr std::size_t CatalogueSlots = std::size_t{1} << CatalogueSlotBits;
inline constexpr std::uint64_t SmallLetterBits = 0x2020202020202020ULL;

// Where the machine's words are 32 bits, a 64-bit multiply takes three
// instructions and a register pair for its multiplier: there the first word
// is hashed as its two halves, the upper one mixed into the lower by one
// multiply-add, and the sum multiplied as a 32-bit word.
inline constexpr bool HashesInHalves = sizeof(void *) < sizeof(std::uint64_t);
inline constexpr std::uint32_t HalvesMix = 0x85EBCA77U;

template <bool InHalves>
using SlotMultiplier = std::conditional_t<InHalves, std::uint32_t, std::uint64_t>;

// The halves' mix, case bits set, that the slot of a first word in halves
// is worked out from.
constexpr std::uint32_t mixedHalves(std::uint32_t low, std::uint32_t high) {
  constexpr auto smallLetterBits = static_cast<std::uint32_t>(SmallLetterBits);
  return (low | smallLetterBits) + (high | smallLetterBits) * HalvesMix;
}

template <bool InHalves>
constexpr std::uint32_t catalogueSlotIn(std::uint64_t firstWord, SlotMultiplier<InHalves> multiplier) {
  if constexpr (InHalves) {
    const std::uint32_t mixed =
        mixedHalves(static_cast<std::uint32_t>(firstWord), static_cast<std::uint32_t>(firstWord >> 32));
    return (mixed * multiplier) >> (32 - CatalogueSlotBits);
  } else {
    return static_cast<std::uint32_t>((firstWord | SmallLetterBits) * multiplier >> (64 - CatalogueSlotBits));
  }
}

// No two catalogued keys have the same first word with every case bit set,
// nor the same mix of its halves, or no multiplier could part them.
static_assert([] {
  for (std::size_t i = 0; i < CatalogueSize; ++i)
    for (std::size_t j = i + 1; j < CatalogueSize; ++j) {
      const std::uint64_t a = Catalogue[i].words.first | SmallLetterBits;
      const std::uint64_t b = Catalogue[j].words.first | SmallLetterBits;
      if (a == b || mixedHalves(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a >> 32)) ==
                        mixedHalves(static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32)))
        return false;
    }
  return true;
}());

template <bool InHalves>
constexpr SlotMultiplier<InHalves> firstPartingMultiplier() {
  using Multiplier = SlotMultiplier<InHalves>;
  for (auto multiplier = static_cast<Multiplier>(0x9E3779B97F4A7C15ULL);;
       multiplier += static_cast<Multiplier>(0x5851F42D4C957F2EULL)) {
    std::array<bool, CatalogueSlots> taken{};
    bool clash = false;
    for (const CataloguedKey &key : Catalogue) {
      const std::uint32_t slot = catalogueSlotIn<InHalves>(key.words.first, multiplier);
      clash = clash || taken[slot];
      taken[slot] = true;
    }
    if (!clash) return multiplier;
  }
}

template <bool InHalves>
inline constexpr SlotMultiplier<InHalves> CatalogueMultiplierIn = firstPartingMultiplier<InHalves>();

// The slot of a first word, as the machine's classifying loop hashes it.
constexpr std::uint32_t catalogueSlot(std::uint64_t firstWord) {
  return catalogueSlotIn<HashesInHalves>(firstWord, CatalogueMultiplierIn<HashesInHalves>);
}

// The catalogued key of each slot, or NotCatalogued.
template <bool InHalves>
constexpr std::array<std::uint8_t, CatalogueSlots> cataloguedOfSlotIn() {
  std::array<std::uint8_t, CatalogueSlots> table{};
  table.fill(NotCatalogued);
  for (std::size_t k = 0; k < CatalogueSize; ++k)
    table[catalogueSlotIn<InHalves>(Catalogue[k].words.first, CatalogueMultiplierIn<InHalves>)] =
        static_cast<std::uint8_t>(k);
  return table;
}
inline constexpr std::array<std::uint8_t, CatalogueSlots> CataloguedOfSlot = cataloguedOfSlotIn<HashesInHalves>();

// The catalogued key that is the given text (in lower case), or
// NotCatalogued.
constexpr std::uint8_t cataloguedKey(const KeyWords &lowered, std::size_t length) {
  for (std::size_t k = 0; k < CatalogueSize; ++k)
    if (Catalogue[k].length == length && Catalogue[k].words == lowered) return static_cast<std::uint8_t>(k);
  return NotCatalogued;
}

// A key as lookups compare it. The program's keys are string literals,
// converted at compile time; searchKey() converts any text at run time.
struct SearchKey {
  const char *text = nullptr;  // the key as given; nullptr: no key at all
  std::size_t length = 0;
  bool hasQuote = false;                    // a quote in the key ends the pattern's key early
  std::uint8_t catalogued = NotCatalogued;  // its place in CataloguedKeys, if it has one

  constexpr SearchKey() = default;

  struct AtRunTime {};
  constexpr SearchKey(const char *key, AtRunTime) : text(key) {
    while (key[length] != '\0') {
      hasQuote = hasQuote || key[length] == '"';
      ++length;
    }
    if (length > 0 && length <= KeyCapacity && !hasQuote) {
      std::array<unsigned char, KeyCapacity> characters{};
      for (std::size_t i = 0; i < length; ++i) characters[i] = static_cast<unsigned char>(key[i]);
      catalogued = cataloguedKey(keyWords(characters.data(), length), length);
    }
  }

  // The program's own keys, worked out at compile time.
  template <std::size_t N>
  consteval SearchKey(const char (&key)[N]) : SearchKey(key, AtRunTime{}) {}

  constexpr bool present() const { return text != nullptr; }
};

constexpr SearchKey searchKey(const char *key) { return SearchKey(key, SearchKey::AtRunTime{}); }

// Keys looked up together from one position, as the fields of a flat
// object are: one walk over the report's table of catalogued keys finds
// them all. Every key of a set must be catalogued (see CataloguedKeys),
// which the compiler checks. Make one with keySetOf, below.
inline constexpr std::size_t KeySetCapacity = 32;
inline constexpr std::uint8_t NoKey = 0xFF;
inline constexpr std::size_t InOrderKeys = 4;  // keys of a set compared with the table at once (KeySet::inOrder)

struct KeySet {
  std::array<SearchKey, KeySetCapacity> keys{};
  std::size_t size = 0;
  std::array<std::uint8_t, CatalogueSize> keyOfCatalogued{};  // the key of each catalogued key, or NoKey
  // For a set of at most InOrderKeys keys: their places in
  // CataloguedKeys, in the set's order, as four 16-bit numbers stand in
  // memory (the first at the lowest address), and which bits of that word
  // they fill; no bits otherwise. Entries of a report's table of keys that
  // read the same are the set's keys in its own order.
  std::uint64_t inOrder = 0;
  std::uint64_t inOrderBits = 0;

  template <std::size_t N>
  consteval explicit KeySet(const std::array<SearchKey, N> &given) : size(N) {
    static_assert(N <= KeySetCapacity);
    keyOfCatalogued.fill(NoKey);
    for (std::size_t k = 0; k < N; ++k) {
      const SearchKey &key = given[k];
      if (key.catalogued == NotCatalogued)
        throw "a key of a set is catalogued: add it to CataloguedKeys (report/key.h)";
      if (keyOfCatalogued[key.catalogued] != NoKey) throw "a key is in the set twice";
      keys[k] = key;
      keyOfCatalogued[key.catalogued] = static_cast<std::uint8_t>(k);
      if (N <= InOrderKeys) {
        const std::size_t shift = std::endian::native == std::endian::little ? 16 * k : 16 * (InOrderKeys - 1 - k);
        inOrder |= std::uint64_t{key.catalogued} << shift;
        inOrderBits |= std::uint64_t{0xFFFF} << shift;
      }
    }
  }
};

// Whether every one of the keys is catalogued and none is there twice, as
// the keys of a set must be.
template <std::size_t N>
constexpr bool catalogued(const std::array<SearchKey, N> &keys) {
  for (std::size_t i = 0; i < N; ++i) {
    if (keys[i].catalogued == NotCatalogued) return false;
    for (std::size_t j = i + 1; j < N; ++j)
      if (keys[i].catalogued == keys[j].catalogued) return false;
  }
  return true;
}

// The keys of a table of fields (of any type with a `key`), in order.
template <typename Field, std::size_t N>
constexpr std::array<SearchKey, N> keysOf(const std::array<Field, N> &fields) {
  std::array<SearchKey, N> keys{};
  for (std::size_t i = 0; i < N; ++i) keys[i] = fields[i].key;
  return keys;
}

// Lists of keys joined into one, in order: for a set whose keys come from
// several tables.
template <std::size_t... N>
constexpr std::array<SearchKey, (N + ...)> joinedKeys(const std::array<SearchKey, N> &...lists) {
  std::array<SearchKey, (N + ...)> keys{};
  std::size_t at = 0;
  const auto append = [&](const auto &list) {
    for (const SearchKey &key : list) keys[at++] = key;
  };
  (append(lists), ...);
  return keys;
}

// The set of the keys of `Keys`, a constexpr std::array of SearchKeys.
template <const auto &Keys>
consteval KeySet keySetOf() {
  static_assert(catalogued(Keys),
                "a key of this set is not catalogued, or is there twice: add the key to CataloguedKeys "
                "(report/key.h), or look it up alone with json_getValue, which scans for it");
  return KeySet(Keys);
}

// A key's value as the lookups find it: its first character (nullptr when
// the key is absent) and the character that ends it (a string's closing
// quote, the first character after a scalar's run, or the terminator).
struct FoundValue {
  const char *value = nullptr;
  const char *end = nullptr;
};

// Whether the key and then a quote stand at `p`, letters compared without
// regard to case.
inline bool matchesKey(const unsigned char *p, const SearchKey &key) {
  const auto *k = reinterpret_cast<const unsigned char *>(key.text);
  for (std::size_t i = 0; i < key.length; ++i)
    if (lowerAscii(p[i]) != lowerAscii(k[i])) return false;
  return p[key.length] == '"';
}
