// The sink's outputs, shared by its two files: the sink itself (sink.cpp)
// and its side of the record files (sink_records.cpp). No other file
// includes this.
#pragma once

#include <array>
#include <cstddef>

#include "core/record.h"

namespace sink {

// Both outputs are written in blocks of this size, and whenever input is
// about to idle: a busy stream costs one write per block, a quiet one shows
// each trace at once.
inline constexpr std::size_t OutputBlockSize = 1 << 16;

struct Output {
  int fd;            // -1: none, or dropped after a failure
  const char *what;  // for the failure message
  const char *name;  // likewise; nullptr for none
  std::array<char, OutputBlockSize> buffer;
  std::size_t used;
};

extern Output screen;
extern Output capture;
extern Output reports;  // --save-reports

bool isRecord(const Output &out);
RecordKind kindOf(const Output &out);
// Whether a record file is open, or waits for its next file.
bool recordGoesOn(const Output &out);

// The sink's writing (sink.cpp): a block written out, text added, the
// screen put behind its queue.
void writeRecord(Output &out);
void addToRecord(Output &out, const char *text, std::size_t length);
void queueScreenNow();

// The record files' side (sink_records.cpp): each switched to its next file
// when due, or opened again by name on SIGUSR2; the status lines forgotten.
void switchRecords();
void forgetHeader();

}  // namespace sink
