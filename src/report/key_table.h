// Key table: which catalogued key each text between a report's quotes is,
// and where each first occurs, filled as lookups need it (its record,
// KeyTable, is in index_records.h; the one in use in lookup_state.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Classifies the pairs of the text in use not yet classified, in text
// order, up to and including the first of catalogued key `wanted`, or all
// of them (NotCatalogued).
void classifyUntil(std::uint8_t wanted);

// The first pair of catalogued key `key` in the text in use, or NoPair.
std::size_t firstPairOfKey(std::uint8_t key);

// The first entry of the table whose pair opens at or after offset `from`
// (the entry count when none), for the walk of a key set and for the walk
// over an array element's keys: a few steps on from where the last such
// walk stopped (see WalkHints, lookup_state.h), or a binary search.
std::size_t entryFrom(std::size_t from);
std::size_t elementEntryFrom(std::size_t from);
