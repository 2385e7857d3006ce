// Fuzz target: arbitrary bytes through the report framing and every decoder,
// under the settings that the input's first bytes choose. Besides crashes and
// sanitizer reports it checks the promises the decoder makes about hostile
// input: the framer never outgrows its buffer, any input at all is followed
// by a clean start within one buffer's worth of bytes (byte by byte, and with
// re-framing within the bound on passes), no raw control byte from a report
// reaches the screen or the capture file, the trace does not depend on how
// the input is cut into reads nor on the fast paths (their plain twins give
// the same bytes), and (in a libFuzzer session) no input costs far more
// than realistic traffic of its size.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/settings.h"
#include "core/sink.h"
#include "decode/filters.h"
#include "fast_paths.h"
#include "fuzz_settings.h"
#include "report/framing.h"
#include "run/stream.h"
#include "simd/simd.h"
#include "tables/tables.h"

namespace {

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// What may reach the terminal: printable bytes, bytes from 0x80 up (UTF-8),
// TAB, LF, CR before LF, and colour sequences as the decoder writes them,
// ESC '[' digits and ';' then 'm'. Fed in pieces as the bytes are written.
class TerminalCheck {
 public:
  void feed(std::string_view bytes) {
    for (const char c : bytes) take(static_cast<unsigned char>(c));
  }
  // At the end of a run nothing may be left half done.
  void finish() {
    if (state_ == State::Escape || state_ == State::Colour) fail("colour sequence cut short");
    if (state_ == State::CarriageReturn) fail("CR not followed by LF");
    state_ = State::Text;
  }

 private:
  enum class State { Text, Escape, Colour, CarriageReturn };
  void take(unsigned char c) {
    switch (state_) {
      case State::Escape:
        if (c != '[') fail("ESC that does not start a colour sequence");
        state_ = State::Colour;
        return;
      case State::Colour:
        if (c == 'm')
          state_ = State::Text;
        else if (!((c >= '0' && c <= '9') || c == ';'))
          fail("control byte inside a colour sequence");
        return;
      case State::CarriageReturn:
        if (c != '\n') fail("CR not followed by LF");
        state_ = State::Text;
        return;
      case State::Text:
        break;
    }
    if (c == '\033')
      state_ = State::Escape;
    else if (c == '\r' && CheckBareCarriageReturn)
      state_ = State::CarriageReturn;
    else if (!((c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r'))
      fail("control byte in trace text");
  }

  // The raw report line of -j shows a CR that no LF follows as '.'.
  static constexpr bool CheckBareCarriageReturn = true;
  State state_ = State::Text;
};

// One stream the decoder writes, kept for comparison and checked as it
// arrives.
struct Recorded {
  std::string bytes;
  TerminalCheck check;
};
Recorded screen;
Recorded capture;

void record(Recorded &stream, const char *data, std::size_t size) {
  stream.bytes.append(data, size);
  stream.check.feed(std::string_view(data, size));
}
void recordScreen(const char *data, std::size_t size) { record(screen, data, size); }
void recordCapture(const char *data, std::size_t size) { record(capture, data, size); }

void applySettings(const fuzz::Settings &s) {
  TraceFlags = s.flags;
  DisplayWidth = s.width;
  TableFlags = s.tables;
  PayloadText = static_cast<TextMode>(s.textMode);
  for (FilterList *f : {&PortFilter, &ReportFilter, &SrcFilter, &DstFilter, &AllFilter, &ProtoFilter, &TypeFilter})
    *f = FilterList{};
  switch (s.filter.kind) {
    case fuzz::FilterKind::None:
      break;
    case fuzz::FilterKind::Report:
      addFilterItems(ReportFilter, s.filter.text, FilterKind::Call);
      break;
    case fuzz::FilterKind::Port:
      addFilterItems(PortFilter, s.filter.text, FilterKind::Port);
      break;
    case fuzz::FilterKind::Src:
      addFilterItems(SrcFilter, s.filter.text, FilterKind::Call);
      break;
    case fuzz::FilterKind::Dst:
      addFilterItems(DstFilter, s.filter.text, FilterKind::Call);
      break;
    case fuzz::FilterKind::All:
      addFilterItems(AllFilter, s.filter.text, FilterKind::Call);
      break;
    case fuzz::FilterKind::Proto:
      addFilterItems(ProtoFilter, s.filter.text, FilterKind::Name);
      break;
    case fuzz::FilterKind::Type:
      addFilterItems(TypeFilter, s.filter.text, FilterKind::FrameType);
      break;
  }
  switch (s.capture) {
    case fuzz::Capture::None:
      break;
    case fuzz::Capture::Checked:
    case fuzz::Capture::CheckedToo:
      tapCapture(recordCapture);
      break;
    case fuzz::Capture::DevNull:
      useCapture(open("/dev/null", O_WRONLY | O_CLOEXEC), "/dev/null");
      break;
  }
}

// Decodes the stream as the read loop does, `chunk` bytes per read (0: all
// at once), then ends the input.
// Each decode starts with empty tables, so that the route change lines of
// one pass are those of the next.
void decodeStream(const unsigned char *data, std::size_t size, std::size_t chunk) {
  static ReportAssembler assembler;
  assembler = ReportAssembler{};
  resetTimeStamps();  // each run's first delta counts from nothing
  resetTables();
  if (chunk == 0) chunk = size;
  for (std::size_t at = 0; at < size; at += chunk)
    feedReports(assembler, data + at, size - at < chunk ? size - at : chunk);
  finishReports(assembler);
}

// The same stream in reads of every size from 0 (a read that found nothing
// ready, EAGAIN) to 96 bytes, the sizes taken from the stream itself.
void decodeInRaggedReads(const unsigned char *data, std::size_t size) {
  static ReportAssembler assembler;
  assembler = ReportAssembler{};
  resetTimeStamps();  // each run's first delta counts from nothing
  resetTables();
  for (std::size_t at = 0, k = 0; at < size; ++k) {
    const std::size_t chunk = std::min<std::size_t>((data[k % size] + k) % 97, size - at);
    feedReports(assembler, data + at, chunk);
    at += chunk;
  }
  finishReports(assembler);
}

// Everything one run wrote, and the streams ready for the next run.
struct Output {
  std::string screen;
  std::string capture;
  bool operator==(const Output &) const = default;
};
Output takeOutput() {
  flushOutputs();
  screen.check.finish();
  capture.check.finish();
  Output out{std::move(screen.bytes), std::move(capture.bytes)};
  screen.bytes.clear();
  capture.bytes.clear();
  return out;
}

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

#ifdef ZELKTRACE_FUZZ_SESSION
// The cost budget: CPU time per byte of realistic traffic (the example
// stream) with every switch on, measured once. An input may take
// CostFactor times that for its size, plus CostAllowance for the fixed
// costs of a run; realistic traffic and every hostile shape stay far
// inside it, while one report that costs thousands of times its size does
// not. Timing is measured in the libFuzzer session only, where the
// reference runs under the same instrumentation; the replay of the corpus
// under other builds does not time.
constexpr double CostFactor = 50;
constexpr double CostAllowance = 0.002;  // seconds
constexpr int CostRetries = 2;
double realisticSecondsPerByte = 0;

void measureRealisticTraffic() {
  std::ifstream in(ZELKTRACE_EXAMPLE_TRAFFIC, std::ios::binary);
  const std::string sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (sample.empty()) std::abort();
  std::string traffic;
  while (traffic.size() < (1U << 16)) traffic += sample;
  TraceFlags = 0xFFFF & ~TRACE_QUIET;
  tapCapture(recordCapture);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const double start = threadSeconds();
    decodeStream(reinterpret_cast<const unsigned char *>(traffic.data()), traffic.size(), 0);
    best = std::min(best, threadSeconds() - start);
    takeOutput();
  }
  tapCapture(nullptr);
  realisticSecondsPerByte = best / static_cast<double>(traffic.size());
}
#endif

// Pushes one byte as the stream loop does, checking the framer's state.
Framing pushChecked(ReportAssembler &r, unsigned char byte) {
  Framing result = pushByte(r, byte);
  if (result == Framing::TooLong) {
    if (r.depth != 0 || r.inString || r.escape) fail("framer not reset after an over-long report");
    result = pushByte(r, byte);
  }
  if (r.length >= ReportCapacity) fail("report buffer overrun");
  if (r.depth < 0) fail("negative nesting depth");
  if (result == Framing::Report && std::strlen(r.text.data()) >= ReportCapacity)
    fail("report text not terminated inside its buffer");
  return result;
}

// Whatever state the input leaves the framer in, one buffer's worth of
// ordinary bytes brings it back between reports, and the next report is
// framed exactly: byte by byte as the plain rules go, and through the stream
// framing that re-frames after a drop, whose work stays within its bound.
void checkFraming(const unsigned char *data, std::size_t size) {
  static ReportAssembler r;
  r = ReportAssembler{};
  for (std::size_t i = 0; i < size; ++i) pushChecked(r, data[i]);
  for (std::size_t i = 0; i < ReportCapacity; ++i) pushChecked(r, 'x');
  if (r.depth != 0 || r.inString || r.escape) fail("framer did not resynchronise");
  constexpr std::string_view probe = "{\"k\":1}";
  Framing last = Framing::More;
  for (const char c : probe) last = pushChecked(r, static_cast<unsigned char>(c));
  if (last != Framing::Report || std::string_view(r.text.data()) != "\"k\":1")
    fail("report after resynchronisation not framed");

  static ReportAssembler s;
  s = ReportAssembler{};
  std::string tail(ReportCapacity + 1, 'x');
  tail += probe;
  bool probed = false;
  for (const std::string_view part :
       {std::string_view(reinterpret_cast<const char *>(data), size), std::string_view(tail)}) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(part.data());
    for (std::size_t at = 0;;) {
      const FramingStep step = frameStream(s, bytes + at, part.size() - at);
      at += step.used;
      if (step.outcome == Framing::More) break;
      if (s.length >= ReportCapacity || s.depth < 0) fail("stream framing out of bounds");
      if (step.outcome == Framing::Report) probed = std::string_view(s.text.data(), step.length) == "\"k\":1";
    }
  }
  if (!probed || s.depth != 0) fail("report after re-framing not framed");
  if (s.reframed > ReframePasses * s.taken) fail("re-framing past its bound");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The screen is recorded and checked like the capture file; nothing of
  // the sink reaches the real standard output.
  tapScreen(recordScreen);
#ifdef ZELKTRACE_FUZZ_SESSION
  measureRealisticTraffic();
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < fuzz::PrefixSize) return 0;
  const fuzz::Settings settings = fuzz::decodePrefix(data, TRACE_DEFAULT);
  const unsigned char *stream = data + fuzz::PrefixSize;
  const std::size_t streamSize = size - fuzz::PrefixSize;

  applySettings(settings);
  const double start = threadSeconds();
  decodeStream(stream, streamSize, settings.chunk);
  double seconds = threadSeconds() - start;
  const Output whole = takeOutput();
  // However the input is cut into reads, the trace is the same.
  decodeInRaggedReads(stream, streamSize);
  const Output ragged = takeOutput();
  if (ragged != whole) {
    // A report without a time is stamped from the clock, which may have
    // moved on; the difference counts only if a third run, after both,
    // still gives what the first gave.
    decodeStream(stream, streamSize, settings.chunk);
    if (takeOutput() == whole) fail("trace depends on how reads are cut");
  }
  // Every fast path against its plain twin: the same bytes on both outputs
  // (the clock aside, as above).
  useFastPaths(false);
  decodeStream(stream, streamSize, settings.chunk);
  const Output plain = takeOutput();
  useFastPaths(true);
  if (plain != whole) {
    decodeStream(stream, streamSize, settings.chunk);
    if (takeOutput() == whole) fail("fast paths and their plain twins differ");
  }
#ifdef ZELKTRACE_NEON_STEP
  // 32-bit ARM: the portable block steps, taken where the machine has no
  // NEON, against NEON's.
  simd::useNeon(false);
  decodeStream(stream, streamSize, settings.chunk);
  const Output portable = takeOutput();
  simd::useNeon(true);
  if (portable != whole) {
    decodeStream(stream, streamSize, settings.chunk);
    if (takeOutput() == whole) fail("the portable block steps and NEON's differ");
  }
#endif
  tapCapture(nullptr);
  dropCapture();
#ifdef ZELKTRACE_FUZZ_SESSION
  // One run can be held up by the machine (a page fault that has the kernel
  // compact memory, say); an input that truly costs too much does so every
  // time, so it is timed again, and its best time counts.
  const double budget = CostAllowance + CostFactor * realisticSecondsPerByte * static_cast<double>(size);
  for (int retry = 0; retry < CostRetries && seconds > budget; ++retry) {
    applySettings(settings);
    const double again = threadSeconds();
    decodeStream(stream, streamSize, settings.chunk);
    seconds = std::min(seconds, threadSeconds() - again);
    takeOutput();
    tapCapture(nullptr);
    dropCapture();
  }
  if (seconds > budget) {
    std::fprintf(stderr, "input of %zu bytes took %.1f ms, realistic traffic %.1f ms per MB\n", size, seconds * 1e3,
                 realisticSecondsPerByte * 1e9);
    fail("input costs far more than realistic traffic of its size");
  }
#else
  (void)seconds;
#endif

  checkFraming(stream, streamSize);
  return 0;
}
