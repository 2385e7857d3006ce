// Start-up: the banner, the colour choice, the notes on the options read,
// the capture file and the status lines.
#include "run/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/settings.h"
#include "core/sink.h"
#include "decode/l2_names.h"
#include "report/ascii.h"
#include "run/options.h"

namespace {

// Colour stays on by default, as it always was. -c turns it off wherever it
// stands; otherwise the last --colour decides, and without one a non-empty
// NO_COLOR turns it off. auto colours a terminal that can show colour.
void decideColour(ColourWhen when) {
  if (!traceOn(TRACE_COLOUR)) return;
  bool on = true;
  switch (when) {
    case ColourWhen::Unsaid: {
      const char *noColour = std::getenv("NO_COLOR");
      on = noColour == nullptr || noColour[0] == '\0';
      break;
    }
    case ColourWhen::Always:
      break;
    case ColourWhen::Auto: {
      const char *term = std::getenv("TERM");
      on = isatty(STDOUT_FILENO) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
      break;
    }
    case ColourWhen::Never:
      on = false;
      break;
  }
  if (!on) TraceFlags &= ~TRACE_COLOUR;
}

template <std::size_t Size>
bool known(const FilterText &filter, const std::array<ValueName, Size> &names) {
  for (const ValueName &name : names)
    if (sameIgnoringCase(filter.data(), name.text)) return true;
  return false;
}

template <std::size_t Size>
void sayUnknownName(const char *what, const char *option, const FilterText &filter,
                    const std::array<ValueName, Size> &names) {
  NameList list{};
  for (const ValueName &name : names) list.add("", name.text);
  say("%s '%s' matches no %s; the known ones are %s", option, filter.data(), what, list.text());
}

// Notes, on standard error, on choices that leave the screen empty. They
// change nothing: the run goes on as asked.
void noteEmptyChoices() {
  if (TypeFilter[0] != '\0' && !known(TypeFilter, FrameTypes))
    sayUnknownName("AX.25 frame type", "-T", TypeFilter, FrameTypes);
  if (ProtoFilter[0] != '\0' && !known(ProtoFilter, Layer3Protocols))
    sayUnknownName("layer-3 protocol", "-P", ProtoFilter, Layer3Protocols);
  if (traceOn(TRACE_QUIET) && CaptureFile[0] == '\0') say("-q without -o: the traces are written nowhere");
}

// True when `file` is what descriptor `fd` has open, and not a terminal or
// other character device: those keep no bytes that two users could spoil.
bool isOpenAs(const struct stat &file, int fd) {
  struct stat open {};
  return fstat(fd, &open) == 0 && file.st_dev == open.st_dev && file.st_ino == open.st_ino && !S_ISCHR(file.st_mode);
}

// Opens the capture file: emptied as by "w", but in append mode, so that
// when someone else truncates it (log rotation by copy and truncate) the next
// write lands at the new end instead of leaving a hole of zero bytes. Refused
// before anything is emptied: a capture that is the file standard input
// reads (the run would destroy its own input), and, unless the screen is
// quiet, one that is the file standard output writes (two writers of the
// same traces, each at its own pace, would mangle it). Terminals and other
// character devices may be read and written at once, and named as the
// capture while they are the screen (the traces then show twice, as asked).
// Returns -1 with the reason in `reason` on failure.
int openCapture(const char *path, const char *&reason) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat file {};
  if (fstat(fd, &file) == 0 && isOpenAs(file, STDIN_FILENO)) {
    close(fd);
    reason = "it is the standard input";
    return -1;
  }
  if (!traceOn(TRACE_QUIET) && isOpenAs(file, STDOUT_FILENO)) {
    close(fd);
    reason = "it is the standard output";
    return -1;
  }
  if (S_ISREG(file.st_mode) && ftruncate(fd, 0) != 0) {
    reason = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<int> startup(int argc, char **argv) {
  // The options are read before the banner is written, so that --version
  // can print its one line alone, and a value that cannot be used ends the
  // run before anything is written. Nothing reaches the screen before the
  // banner all the same: the option messages go to standard error. The
  // banner goes to the screen only, even under -q, as it did when it was
  // written before any option had set quiet or opened a capture file.
  Said said;
  const Reading reading = readOptions(argc, argv, said);
  if (reading == Reading::Invalid) return 1;
  if (reading == Reading::Version) {
    writeScreenDirect("zelktrace ");
    writeScreenDirect(VERSION);
    writeScreenDirect("\n");
    return 0;
  }
  writeScreenDirect("\n\"zelktrace\" JSON to AX25 Trace Decoder for ZELK\n");
  writeScreenDirect("Version ");
  writeScreenDirect(VERSION);
  writeScreenDirect(", Copyright (C) 2026 the zelktrace developers\n\n");
  if (argc <= 1) writeScreenDirect("Use 'zelktrace -h' to display help, Ctrl-C exits\n\n");
  if (reading == Reading::Help) {
    showHelp();
    return 0;
  }
  decideColour(said.colour);
  noteEmptyChoices();

  if (CaptureFile[0] != '\0') {
    // Both lines go to the screen only; the reason for a refusal goes to
    // standard error, so that it is seen when the screen is thrown away.
    const char *reason = "";
    const int fd = openCapture(CaptureFile, reason);
    if (fd < 0) {
      writeScreenDirect("Can't open capture file '");
      writeScreenDirect(CaptureFile);
      writeScreenDirect("'\n");
      reportFailure("can't open capture file", CaptureFile, reason);
      return 255;
    }
    // Under -q the capture may be standard output's own file, where the
    // screen's lines (the banner, the next one) would land on the traces.
    if (struct stat file{}; fstat(fd, &file) == 0 && isOpenAs(file, STDOUT_FILENO)) dropScreen();
    useCapture(fd, CaptureFile);
    writeScreenDirect("Capturing traces to file '");
    writeScreenDirect(CaptureFile);
    writeScreenDirect("'\n");
    // The capture must outlive the screen: when the reader of standard
    // output goes away, writes to it fail instead of ending the run.
    std::signal(SIGPIPE, SIG_IGN);
  }

  writeStatusLines();
  // Someone who named a file and is left looking at a silent terminal is
  // told where the reports are awaited, after everything else start-up shows.
  if (said.wordIgnored && isatty(STDIN_FILENO) == 1) {
    flushOutputs();
    say("reading reports from the terminal; Ctrl-D ends them");
  }
  return std::nullopt;
}
