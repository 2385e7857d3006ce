// Fuzz target for the command line: the input is a list of words (split at
// NUL bytes) handed to the real start-up, as after "zelktrace", and then the
// example traffic is decoded under the settings they chose. Besides crashes
// and sanitizer reports it checks that start-up ends as it promises: the
// status it returns, the capture file open exactly when the run goes on with
// one, filters within their capacity, only the sixteen switches set, and a
// trace count that is a count. Long option names are long for a fuzzer to
// find byte by byte: a word that begins with the byte 0x01 stands for "--",
// a long name chosen by its second byte, and the rest of the word (so
// "\x01\x09=x" is "--node=x"); the seeds hold both kinds.
// Each input runs in a temporary directory of the target's own (removed at
// exit), and capture names are kept inside it: every '/' in a word becomes
// '_'.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/settings.h"
#include "core/sink.h"
#include "core/tally.h"
#include "report/framing.h"
#include "run/startup.h"
#include "run/stream.h"
#include "tables/tables.h"

namespace {

constexpr std::size_t MaxWords = 24;

// Every long name and spelling the command line knows, and a few prefixes;
// but not --udp and --mqtt, which would open sockets and reach the network
// from the fuzzer (the process tests run them on the loopback interface).
constexpr std::array LongNames{
    "no-layer3", "no-layer4", "call", "no-colour", "no-color", "capture-colour", "capture-color", "from", "help",
    "node", "header-line", "no-inp3", "raw-json", "no-l3rtt", "no-blank-line", "no-nodes", "output", "port", "protocol",
    "quiet", "to", "no-time", "frame-type", "no-ui", "width", "warnings", "colour", "color", "count", "stats",
    "version", "heard", "heard-every", "heard-file", "routes", "routes-file", "route-changes", "udp-allow",
    "udp-buffer", "mqtt-id", "mqtt-ca", "mqtt-password-file", "co", "no-l", "fr", "h", "ver", "colo", "out", "route",
    // After the seeds' names, so that they keep their meaning.
    "time", "local-time", "rotate", "keep", "save-reports"};
constexpr char LongNameMark = '\x01';

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

std::string traffic;

void decodeTraffic() {
  static ReportAssembler assembler;
  assembler = ReportAssembler{};
  feedReports(assembler, reinterpret_cast<const unsigned char *>(traffic.data()), traffic.size());
  finishReports(assembler);
}

std::filesystem::path scratch;  // the temporary directory
std::filesystem::path home;     // where the fuzzer was started: its corpus paths are relative to it

void removeScratch() { std::filesystem::remove_all(scratch); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::ifstream in(ZELKTRACE_EXAMPLE_TRAFFIC, std::ios::binary);
  traffic.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (traffic.empty()) std::abort();
  static char directory[] = "/tmp/zelktrace-fuzz-cli-XXXXXX";
  if (mkdtemp(directory) == nullptr) std::abort();
  scratch = directory;
  home = std::filesystem::current_path();
  std::atexit(removeScratch);
  // Banner, help, status lines and traces go nowhere.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::string> words{"zelktrace"};
  std::string word;
  for (std::size_t i = 0; i <= size && words.size() <= MaxWords; ++i) {
    if (i == size || data[i] == '\0') {
      if (word.size() >= 2 && word[0] == LongNameMark)
        word = std::string("--") + LongNames[static_cast<unsigned char>(word[1]) % LongNames.size()] + word.substr(2);
      words.push_back(word);
      word.clear();
    } else {
      word += data[i] == '/' ? '_' : static_cast<char>(data[i]);
    }
  }
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::filesystem::current_path(scratch);
  resetSettings();
  resetTimeStamps();  // each run's first delta counts from nothing
  resetTally();
  resetTables();
  optind = 0;  // getopt starts afresh
  const std::optional<int> status = startup(static_cast<int>(words.size()), argv.data());

  // 1: a value --colour or --count cannot use.
  if (status && *status != 0 && *status != 1 && *status != 255) fail("start-up ended with an unknown status");
  if (TraceLimit < 0) fail("a negative trace count");
  if (status == 255 && (CaptureFile[0] == '\0' || capturing()) && SavedReportsFile[0] == '\0')
    fail("status 255 without a failed capture or saved reports file");
  if (!status && (CaptureFile[0] != '\0') != capturing()) fail("capture file open or not as named");
  if ((TraceFlags & ~0xFFFF) != 0) fail("a switch outside the sixteen");
  for (const FilterList *f :
       {&PortFilter, &ReportFilter, &SrcFilter, &DstFilter, &AllFilter, &ProtoFilter, &TypeFilter}) {
    if (f->count > f->items.size()) fail("filter list past its capacity");
    for (std::size_t i = 0; i < f->count; ++i)
      if (strnlen(f->items[i].text.data(), f->items[i].text.size()) > FilterCapacity) fail("filter past its capacity");
  }

  if (!status) decodeTraffic();
  dropCapture();
  resetSettings();
  resetTimeStamps();  // each run's first delta counts from nothing
  optind = 0;
  for (const auto &entry : std::filesystem::directory_iterator(scratch)) std::filesystem::remove_all(entry.path());
  std::filesystem::current_path(home);
  return 0;
}
