// The heard list of --heard: per reporting node, port and source call, the
// frames heard by kind, when first and last, and the layer-3 protocols seen.
#pragma once

#include <cstddef>

#include "tables/key_text.h"
#include "tables/record.h"

class TableOut;

// The stations the list holds at most; when it is full, the station heard
// least recently makes way for a new one, and the list counts it dropped.
inline constexpr std::size_t HeardCapacity = 1024;

// A frame heard, with its node and source call as keys hold them.
void noteHeard(const HeardFrame &frame, KeyWords node, KeyWords call);
void writeHeard(TableOut &out);
void resetHeard();
