// The classifying loop's two forms, a text's words hashed whole and as
// their halves (the form of machines whose words are 32 bits), against the
// catalogue itself: both are tested on every machine, whichever it uses.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "report/ascii.h"
#include "report/key.h"
#include "report/key_halves.h"
#include "report/key_table.h"

namespace {

// The catalogued key that `text` is, compared in lower case with each in
// turn, or NotCatalogued.
std::uint8_t keyInCatalogue(const std::string &text) {
  if (text.size() < CataloguedShortest || text.size() > CataloguedLongest) return NotCatalogued;
  return cataloguedKey(keyWords(reinterpret_cast<const unsigned char *>(text.data()), text.size()), text.size());
}

// The tables of the form that hashes whole words, whatever the machine.
constexpr SlotWords WholeSlotWords = slotWordsIn<false>();
constexpr std::array<std::uint8_t, CatalogueSlots> WholeOfSlot = cataloguedOfSlotIn<false>();

// The key each form finds `text` to be, or NotCatalogued; the text stands
// with readable bytes after it, as a text in use does.
struct Found {
  std::uint8_t whole = NotCatalogued;
  std::uint8_t halves = NotCatalogued;
};
Found foundByBothForms(const std::string &text) {
  std::array<unsigned char, KeyCapacity + 1 + 2 * TextPadding> padded{};
  std::memcpy(padded.data(), text.data(), text.size());
  Found found;
  std::uint8_t k = NotCatalogued;
  if (isSlotKey<false>({WholeSlotWords, WholeOfSlot, KeyPatterns, KeyLeadingBytes}, padded.data(), text.size(), k))
    found.whole = k;
  k = NotCatalogued;
  if (isKeyInHalves(KeyHalves, padded.data(), text.size(), k)) found.halves = k;
  return found;
}

// Each key in its own case, in capitals, in small letters and in a mix;
// look-alikes (a letter changed, one more, the first or last one less, the
// case bit of a character that is no letter flipped, a space after it);
// then random texts of every length a key may have, of the characters keys
// are made of and a few others.
std::vector<std::string> textsToClassify() {
  std::vector<std::string> texts;
  std::mt19937 random(33);
  for (const char *name : CataloguedKeys) {
    const std::string key = name;
    std::string upper = key, lower = key, mixed = key, changed = key, flipped = key;
    for (char &c : upper) c = static_cast<char>(upperAscii(static_cast<unsigned char>(c)));
    for (char &c : lower) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    for (char &c : mixed)
      if (random() % 2 == 0) c = static_cast<char>(upperAscii(static_cast<unsigned char>(c)));
    changed.back() = changed.back() == 'x' ? 'y' : 'x';
    for (char &c : flipped)
      if (lowerAscii(static_cast<unsigned char>(c)) == upperAscii(static_cast<unsigned char>(c))) c ^= 0x20;
    for (const std::string &each : {key, upper, lower, mixed, changed, flipped, key + "s", key.substr(1),
                                    key.substr(0, key.size() - 1), key + " "})
      texts.push_back(each);
  }
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@`:,- ";
  for (int i = 0; i < 20000; ++i) {
    std::string text(CataloguedShortest + random() % (CataloguedLongest - CataloguedShortest + 1), ' ');
    for (char &c : text) c = alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  return texts;
}

}  // namespace

TEST(KeySlots, BothFormsOfTheClassifyingLoopFindTheKeysTheCatalogueHolds) {
  std::size_t keys = 0;
  for (const std::string &text : textsToClassify()) {
    if (text.size() < CataloguedShortest || text.size() > CataloguedLongest) continue;
    const std::uint8_t expected = keyInCatalogue(text);
    const Found found = foundByBothForms(text);
    EXPECT_EQ(found.whole, expected) << "hashed whole: '" << text << "'";
    EXPECT_EQ(found.halves, expected) << "hashed in halves: '" << text << "'";
    keys += expected != NotCatalogued ? 1 : 0;
  }
  // Every key in four cases at least: the texts are not all misses.
  EXPECT_GE(keys, 4 * CatalogueSize);
}

// The two forms give the keys slots of their own, each found where the
// key's own first word hashes.
TEST(KeySlots, EveryKeyHasASlotOfItsOwnInBothForms) {
  constexpr std::array<std::uint8_t, CatalogueSlots> halves = cataloguedOfSlotIn<true>();
  for (std::size_t k = 0; k < CatalogueSize; ++k) {
    EXPECT_EQ(WholeOfSlot[catalogueSlotIn<false>(Catalogue[k].words.first, CatalogueMultiplierIn<false>)], k);
    EXPECT_EQ(halves[catalogueSlotIn<true>(Catalogue[k].words.first, CatalogueMultiplierIn<true>)], k);
  }
}
