// Output sink: writes each piece of trace text to the capture file and the
// screen, the same bytes to both.
#include "core/sink.h"

#include <cstdarg>
#include <cstdio>

#include "core/piece.h"
#include "core/settings.h"

namespace {

// Set once standard output has failed (its reader went away while a capture
// file keeps the run going): the screen is no longer written.
bool screenGone = false;

void writeScreen(const char *text, std::size_t length) {
  if (screenGone) return;
  fwrite_unlocked(text, 1, length, stdout);
  if (ferror_unlocked(stdout)) screenGone = true;
}

}  // namespace

// The arguments are walked afresh (va_start again) for each expansion that
// needs them.
int uprintf(const char *format, ...) {
  PieceBuffer piece;
  va_list args;
  va_start(args, format);
  const std::optional<std::size_t> expanded = expandPiece(piece, format, args);
  va_end(args);
  int length;
  if (expanded) {
    length = static_cast<int>(*expanded);
  } else {
    va_start(args, format);
    length = std::vsnprintf(piece.data(), piece.size(), format, args);
    va_end(args);
  }

  if (length >= 0 && static_cast<std::size_t>(length) < piece.size()) {
    if (FpCapture != nullptr) {
      std::fwrite(piece.data(), 1, static_cast<std::size_t>(length), FpCapture);
      std::fflush(FpCapture);
    }
    if (!traceOn(TRACE_QUIET)) writeScreen(piece.data(), static_cast<std::size_t>(length));
  } else if (length >= 0) {
    // Longer than the piece buffer: expand straight into each stream so that
    // nothing is lost.
    if (FpCapture != nullptr) {
      va_start(args, format);
      std::vfprintf(FpCapture, format, args);
      va_end(args);
      std::fflush(FpCapture);
    }
    if (!traceOn(TRACE_QUIET) && !screenGone) {
      va_start(args, format);
      std::vfprintf(stdout, format, args);
      va_end(args);
      if (std::ferror(stdout)) screenGone = true;
    }
  }
  return length;
}
