// Output sink: writes each piece of trace text to the capture file and the
// screen, the same bytes to both, in blocks; says once why an output failed.
#include "core/sink.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/piece.h"
#include "core/record.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/sink_outputs.h"
#include "core/stop.h"
#include "core/tally.h"

namespace sink {

Output screen{STDOUT_FILENO, "writing standard output", nullptr, {}, 0};
Output capture{-1, "writing capture file", nullptr, {}, 0};
Output reports{-1, "writing saved reports", nullptr, {}, 0};

bool isRecord(const Output &out) { return &out == &capture || &out == &reports; }
RecordKind kindOf(const Output &out) { return &out == &capture ? RecordKind::Capture : RecordKind::Reports; }
bool recordGoesOn(const Output &out) { return out.fd >= 0 || recordWaiting(kindOf(out)); }

}  // namespace sink

using sink::capture;
using sink::isRecord;
using sink::kindOf;
using sink::Output;
using sink::OutputBlockSize;
using sink::recordGoesOn;
using sink::reports;
using sink::screen;

namespace {

// Only pieces longer than a piece buffer (the raw report line of a report of
// the largest size) are expanded here.
std::array<char, OutputBlockSize> longPiece;

// The reader of standard output went away while the screen was the only
// output: that ends the run, as it ends a filter's.
bool readerEndedRun = false;
// Set when a failed output leaves none for the trace text.
bool nothingLeft = false;
PieceTap captureTap = nullptr;
PieceTap screenTap = nullptr;
// While a capture file is open the screen's text goes through the screen
// queue and its writer thread, so that a stalled screen costs screen lines
// and never holds up input or capture; without one the screen is written
// here, and waiting for it is the filter's back-pressure.
bool screenQueued = false;
// A live input is open: a full screen queue drops units even without a
// capture file.
bool screenNeverWaited = false;

// Colour is reset at the end only on a terminal that has been given one:
// pipes and files get exactly the bytes of the traces.
bool colourShown = false;

bool screenTakesTrace() { return screen.fd >= 0 && !traceOn(TRACE_QUIET); }

void drop(Output &out) {
  // With the capture gone the screen is all that is left: it is waited for.
  // With a live input the screen never holds up the run; a capture that
  // waits for its next file comes back.
  if (&out == &capture && screenQueued && !screenNeverWaited && !recordWaiting(RecordKind::Capture))
    keepEveryScreenUnit();
  if (&out == &capture && screenQueued && !recordWaiting(RecordKind::Capture)) screenMissesCaptured(false);
  if (isRecord(out) && out.fd >= 0) close(out.fd);
  out.fd = -1;
  out.used = 0;
  // The saved reports are a reason to go on even when no trace is written.
  if (!screenTakesTrace() && !recordGoesOn(capture) && captureTap == nullptr && !recordGoesOn(reports))
    nothingLeft = true;
}

// Writes the whole buffer. A full pipe or terminal (EAGAIN on a non-blocking
// descriptor) is waited for. The reader of standard output going away
// (EPIPE, seen only when SIGPIPE is ignored) drops the screen silently, as a
// filter's output ends; any other error drops the output with a message.
// After a stop signal the output has the grace to be written, so that a
// stalled reader cannot hold the end of the run: a write that the grace's
// end cuts short or interrupts drops the output. A write that an earlier
// signal cut short is taken up again, never blindly past the grace.
void writeOut(Output &out) {
  std::size_t done = 0;
  while (out.fd >= 0 && done < out.used) {
    // Started before the write that may block, so that its end interrupts it.
    if (stopSignal() != 0) startGrace();
    const ssize_t wrote = write(out.fd, out.buffer.data() + done, out.used - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      if (&out == &capture) tallyCaptured(static_cast<std::size_t>(wrote));
      if (done == out.used && isRecord(out)) recordWritten(kindOf(out), done);
      if (done == out.used || !graceOver()) continue;
      drop(out);
      break;
    }
    const int error = wrote < 0 ? errno : ENOSPC;  // a write of 0 bytes makes no progress either
    if (error == EINTR && !graceOver()) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (waitUntilReady(out.fd, POLLOUT)) {
        if (takeSummaryRequest()) writeTally();
        continue;
      }
      if (waitInGrace(out.fd, POLLOUT)) continue;
    }
    if (isRecord(out) && error != EINTR) {
      // A full disk: cut back to the last whole trace, and with --rotate
      // try again at the next file.
      recordFailed(kindOf(out), out.fd, error, done);
      out.fd = -1;
      drop(out);
      break;
    }
    if (error != EPIPE && error != EINTR && error != EAGAIN && error != EWOULDBLOCK)
      reportFailure(out.what, out.name, std::strerror(error));
    if (error == EPIPE && &out == &screen && capture.fd < 0) readerEndedRun = true;
    drop(out);
  }
  out.used = 0;
}

// Writes the capture's block out, then hands the screen its text: the
// capture then always holds at least every trace that reached the screen.
// A failure of the screen's writer thread is said here.
void writeBoth() {
  writeOut(capture);
  writeOut(reports);
  if (!screenQueued) {
    writeOut(screen);
    return;
  }
  if (screen.fd < 0) return;
  if (const int error = screenQueueError(); error != 0) {
    if (error != EPIPE) reportFailure(screen.what, screen.name, std::strerror(error));
    readerEndedRun = readerEndedRun || (error == EPIPE && capture.fd < 0);
    drop(screen);
    return;
  }
  releaseScreenQueue();
}

void add(Output &out, const char *text, std::size_t length) {
  if (&out == &screen && screenTap != nullptr) {
    screenTap(text, length);
    return;
  }
  if (out.fd < 0) {
    // A record waiting for its next file counts what it misses (only a
    // rotation waits; the common case is no capture at all).
    if (Rotation != RotateKind::None && isRecord(out) && recordWaiting(kindOf(out))) recordLost(kindOf(out), length);
    return;
  }
  if (&out == &screen && screenQueued) {
    queueScreen(text, length, true);
    return;
  }
  if (length > out.buffer.size() - out.used) {
    if (&out == &reports)
      writeOut(reports);
    else
      writeBoth();
    if (out.fd < 0) return;
    if (length > out.buffer.size()) length = out.buffer.size();  // longer than any piece can be
  }
  std::memcpy(out.buffer.data() + out.used, text, length);
  out.used += length;
}

void addTrace(const char *text, std::size_t length) {
  if (captureTap != nullptr)
    captureTap(text, length);
  else
    add(capture, text, length);
  if (!traceOn(TRACE_QUIET)) add(screen, text, length);
}

// The output a piece of trace text is expanded straight into, in its block:
// the capture when there is one (the screen then copies it from there, after
// it, as addTrace adds them), else the screen unless it is queued. None while
// a tap is set, so that the tap sees each piece whole, or when no output
// takes trace text.
Output *directOutput() {
  if (captureTap != nullptr || screenTap != nullptr) return nullptr;
  if (capture.fd >= 0) return &capture;
  if (screenTakesTrace() && !screenQueued) return &screen;
  return nullptr;
}

// A piece the piece expander could not expand, by the C library: into the
// piece buffer, or into the long piece when it is longer, then to both
// outputs. Kept out of uprintf, so that the common case carries no va_list
// that the library sees and keeps its own in registers.
[[gnu::noinline, gnu::format(printf, 2, 0)]] int addByLibrary(PieceBuffer &piece, const char *format, va_list args) {
  va_list walk;
  va_copy(walk, args);
  const int length = std::vsnprintf(piece.data(), piece.size(), format, walk);
  va_end(walk);
  if (length < 0) return length;
  if (static_cast<std::size_t>(length) < piece.size()) {
    addTrace(piece.data(), static_cast<std::size_t>(length));
  } else {
    std::vsnprintf(longPiece.data(), longPiece.size(), format, args);
    const std::size_t kept =
        static_cast<std::size_t>(length) < longPiece.size() ? static_cast<std::size_t>(length) : longPiece.size() - 1;
    addTrace(longPiece.data(), kept);
  }
  return length;
}

}  // namespace

void sink::writeRecord(Output &out) { writeOut(out); }
void sink::addToRecord(Output &out, const char *text, std::size_t length) { add(out, text, length); }

// The arguments are walked afresh (va_start again) for each expansion that
// needs them.
int uprintf(const char *format, ...) {
  // With a piece buffer's room left in the block, the piece is expanded in
  // place: what does not fit there would not fit the piece buffer either.
  // Nearer the block's end it goes through the piece buffer, so that the
  // block is written out first when the piece is longer than the room left.
  PieceBuffer piece;
  Output *out = directOutput();
  if (out != nullptr && out->buffer.size() - out->used < piece.size()) out = nullptr;
  char *const at = out != nullptr ? out->buffer.data() + out->used : piece.data();
  va_list args;
  va_start(args, format);
  const char *const end = expandPiece(at, out != nullptr ? out->buffer.size() - out->used : piece.size(), format, args);
  va_end(args);
  if (end != nullptr) {
    const auto length = static_cast<std::size_t>(end - at);
    if (out == nullptr) {
      addTrace(piece.data(), length);
    } else {
      out->used += length;
      // A flush for the screen's room writes the piece's bytes out of the
      // capture's block but leaves them there, to be copied.
      if (out == &capture && screenTakesTrace()) add(screen, at, length);
    }
    return static_cast<int>(length);
  }
  va_list again;
  va_start(again, format);
  const int length = addByLibrary(piece, format, again);
  va_end(again);
  return length;
}

void writeTrace(const char *text, std::size_t length) {
  if (length > 0) addTrace(text, length);
}

void writeScreenDirect(const char *text) {
  if (screenQueued && screenTap == nullptr) {
    if (screen.fd >= 0) queueScreen(text, std::strlen(text), false);
    return;
  }
  add(screen, text, std::strlen(text));
}

void writeColour(const char *sequence) {
  if (traceOn(TRACE_CAPCOLOUR)) {
    uprintf("%s", sequence);
    if (traceOn(TRACE_QUIET)) return;
  } else {
    writeScreenDirect(sequence);
  }
  colourShown = true;
}

namespace {

void queueTheScreen() {
  if (screenQueued || screen.fd < 0 || screenTap != nullptr || !openScreenQueue()) return;
  screenQueued = true;
  // What start-up has written to the screen so far (the banner) goes first.
  queueScreen(screen.buffer.data(), screen.used, false);
  screen.used = 0;
}

}  // namespace

void useCapture(int fd, const char *name) {
  capture.fd = fd;
  capture.name = name;
  capture.used = 0;
  screenMissesCaptured(true);
  queueTheScreen();
}

void sink::queueScreenNow() { queueTheScreen(); }

void useScreenQueue() {
  screenNeverWaited = true;
  screenMissesCaptured(capturing());
  queueTheScreen();
}

bool capturing() { return capture.fd >= 0; }

void dropScreen() {
  screen.fd = -1;
  screen.used = 0;
}

void endTrace() {
  if (screenQueued) endScreenUnit();
  if (capture.fd >= 0) recordWhole(RecordKind::Capture, capture.used);
}

void flushOutputs() {
  if (screenQueued) endScreenUnit();
  // Before input idles, the file that log rotation renamed is let go.
  if (reopenRequested()) sink::switchRecords();
  writeBoth();
}

int screenCatchUp() { return screenQueued && screen.fd >= 0 ? screenCatchUpFd() : -1; }

void screenCatchUpEnded() {
  if (screenQueued) screenWaitEnded();
}

bool outputsRemain() { return !nothingLeft; }

bool screenReaderEndedTheRun() { return readerEndedRun; }

void endOutputs() {
  const bool plain = colourShown && screen.fd >= 0 && isatty(screen.fd) == 1;
  if (plain && !screenQueued) add(screen, PlainColour, std::strlen(PlainColour));
  flushOutputs();
  for (Output *record : {&capture, &reports}) {
    if (record->fd >= 0 && close(record->fd) != 0) reportFailure(record->what, record->name, std::strerror(errno));
    record->fd = -1;
  }
  if (!screenQueued) return;
  // The capture is complete and closed; now the screen is waited for.
  closeScreenQueue(plain && screen.fd >= 0 ? PlainColour : "");
  screenQueued = false;
  if (const int error = screenQueueError(); error != 0 && screen.fd >= 0) {
    if (error != EPIPE) reportFailure(screen.what, screen.name, std::strerror(error));
    drop(screen);
  }
}

void dropCapture() {
  if (screenQueued) discardScreenQueue();
  screenQueued = false;
  screenNeverWaited = false;
  for (Output *record : {&capture, &reports}) {
    if (record->fd >= 0) close(record->fd);
    record->fd = -1;
    record->used = 0;
  }
  sink::forgetHeader();
  resetRecords();
}

void tapCapture(PieceTap tap) { captureTap = tap; }

void tapScreen(PieceTap tap) { screenTap = tap; }
