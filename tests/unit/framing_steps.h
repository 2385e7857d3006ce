// What the framing's and the quote index's tests share: a stream framed to
// its end, step by step.
#pragma once

#include <cstddef>
#include <string_view>

#include "report/framing.h"

using FrameFunction = FramingStep (*)(ReportAssembler &, const unsigned char *, std::size_t);

// Frames all of `input` with `frame` (frameByteAtATime, which pushes one
// byte at a time as the plain rules go, or frameBytes), and hands each step
// that completes or drops a report to `onStep`.
template <class OnStep>
void frameAll(ReportAssembler &r, std::string_view input, FrameFunction frame, OnStep onStep) {
  const auto *data = reinterpret_cast<const unsigned char *>(input.data());
  for (std::size_t used = 0; used < input.size();) {
    const FramingStep step = frame(r, data + used, input.size() - used);
    used += step.used;
    if (step.outcome != Framing::More) onStep(step);
  }
}
