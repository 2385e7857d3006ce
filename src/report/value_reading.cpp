// Value reading: the colon gaps, searched once each, for keys whose colon
// does not follow them at once.
#include "report/value_reading.h"

namespace {

std::size_t gapEnd(std::size_t gap) {
  return gap + 1 < lookups.index->quotes ? lookups.index->at[gap + 1] : lookups.length;
}

}  // namespace

// The gap of the first colon after quote `quote`, or NoColon.
std::uint16_t colonAfter(std::size_t quote) {
  const QuoteIndex &index = *lookups.index;
  std::size_t gap = quote;
  std::uint16_t found = NoColon;
  for (; gap < index.quotes; ++gap) {
    if (lookups.colonGap[gap] != NotKnown) {
      found = lookups.colonGap[gap];
      break;
    }
    const std::size_t end = gapEnd(gap);
    std::size_t p = index.at[gap] + std::size_t{1};
    while (p < end && lookups.text[p] != ':') ++p;
    if (p < end) {
      lookups.gapValues[gap] = {static_cast<std::uint16_t>(p),
                                static_cast<std::uint16_t>(pastSpace(textInUse(), p + 1)), NotKnown};
      found = static_cast<std::uint16_t>(gap);
      lookups.colonGap[gap] = found;
      break;
    }
  }
  for (std::size_t q = quote; q < gap; ++q) lookups.colonGap[q] = found;
  return found;
}

// Where the value after the colon of `gap` ends (see valueEnd); the value's
// own quote, if it is a string, is quote gap + 1.
std::size_t endOfValue(std::size_t gap) {
  GapValue &found = lookups.gapValues[gap];
  if (found.end == NotKnown) found.end = static_cast<std::uint16_t>(valueEnd(textInUse(), found.value, gap + 2));
  return found.end;
}
