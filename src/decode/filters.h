// Filter lists: reading an option's items, and whether a frame's values pass.
#pragma once

#include <cstddef>

#include "core/settings.h"

// What a filter's items name, which says how an item matches a value.
enum class FilterKind {
  Call,       // a call, exact but for letter case; "CALL-*" matches any SSID of CALL
  Port,       // a port number
  FrameType,  // an AX.25 frame type, or a class of them: I, S or U
  Name,       // a layer-3 protocol, exact but for letter case
};

// Adds the items of one argument to `list`: a comma-separated list whose
// items are all negated by a leading '!', each item cut to FilterCapacity
// characters; empty items are skipped. A port item is a number read as
// atoi reads it; one that reads 0 is skipped, and an argument with no other
// item turns the port filter off ("-p 0").
void addFilterItems(FilterList &list, const char *argument, FilterKind kind);

inline bool filterSet(const FilterList &list) { return list.count != 0; }

// Whether one of `values` (a frame's source and destination, for -a; one
// value otherwise; at most two) passes the list: it matches an item that
// is not negated, when there is one, and no negated item matches any of
// them. Each value is as a copy of its field holds it: at most
// FilterCapacity characters, every byte after them zero.
bool filterPasses(const FilterList &list, FilterKind kind, const FilterText *values, std::size_t valueCount);
// The same for one value given as a terminated text.
bool filterPasses(const FilterList &list, FilterKind kind, const char *value);

// The items that are (or are not) negated, as "A,B-*": for the status lines.
// Returns the number of characters written, without the terminator.
inline constexpr std::size_t FilterListTextCapacity = FilterItemCapacity * (FilterCapacity + 1);
std::size_t filterItemsText(const FilterList &list, bool negated, char *out, std::size_t capacity);

// Whether `item` names a frame type or class that a report can carry.
bool isKnownFrameType(const char *item);
