// A record that runs for days: rotation by size and by the hour (with a
// clock the test sets), --keep, SIGUSR2 after a rename and under logrotate,
// the saved reports decoded again, and a full disk.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using zelktest::Child;
using zelktest::readFile;

// 1799014400 is 2027-01-03 22:13:20 UTC.
constexpr long long Start = 1799014400;

// A DATA report whose trace is two lines (with -c -l): the frame, then the
// text, indented. The text's length varies, so traces straddle any size.
std::string dataReport(int n, const std::string &node = "G4ZLK") {
  return R"({"@type":"L2Trace","reportFrom":")" + node + R"(","port":"2","srce":"A)" + std::to_string(n) +
         R"(","dest":"B","l2Type":"UI","time":)" + std::to_string(Start + n) + R"(,"ptcl":"DATA","info":")" +
         std::string(static_cast<std::size_t>(n * 7 % 61), 'x') + "\"}\n";
}

std::string dataReports(int from, int to) {
  std::string all;
  for (int n = from; n < to; ++n) all += dataReport(n);
  return all;
}

// A scratch directory of its own for each test, removed at its end.
class Record : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "zelk-record-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    setenv("TZ", "UTC", 1);
    unsetenv("NO_COLOR");
    // A program that ends early is a failure to report, not the end of us.
    std::signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string path(const std::string &name) const { return dir_ + name; }

  // Runs the program on `input` (a file) with `args`; standard output to a
  // file, standard error kept. Returns the wait status.
  int run(std::vector<std::string> args, const std::string &input, std::vector<std::string> before = {}) {
    EXPECT_TRUE(zelktest::writeFile(path("input.json"), input));
    args.insert(args.begin(), ZELKTRACE_BINARY);
    args.insert(args.begin(), before.begin(), before.end());
    Child child;
    std::string error;
    EXPECT_TRUE(zelktest::spawnChild(args, {path("input.json"), path("stdout"), path("stderr")}, child, error))
        << error;
    return zelktest::finishChild(child);
  }
  std::string errors() const { return readFile(path("stderr")); }

  // The capture of `input` with these options and no rotation.
  std::string oneCapture(std::vector<std::string> args, const std::string &input) {
    args.insert(args.end(), {"-q", "-o", path("whole.log")});
    EXPECT_EQ(run(args, input), 0);
    return readFile(path("whole.log"));
  }

  // The files in the directory whose names begin with `stem`, in the order
  // a rotation made them: the plain name, then by number.
  std::vector<std::string> files(const std::string &stem) const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(stem, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
  }
  std::string joined(const std::vector<std::string> &names) const {
    std::string all;
    for (const std::string &name : names) all += readFile(path(name));
    return all;
  }

 private:
  std::string dir_;
};

const std::regex TraceStart("^\\d\\d:\\d\\d:\\d\\d G4ZLK\\(2\\)  A\\d+>B <UI> DATA:\n");

// Every file holds whole traces: it begins with a trace's first line and
// ends with a trace's last.
void expectWholeTraces(const std::string &bytes, const std::string &name) {
  EXPECT_TRUE(std::regex_search(bytes, TraceStart, std::regex_constants::match_continuous)) << name;
  EXPECT_TRUE(!bytes.empty() && bytes.back() == '\n') << name;
  const std::size_t lastStart = bytes.rfind("\n", bytes.size() - 2);
  ASSERT_NE(lastStart, std::string::npos) << name;
  EXPECT_EQ(bytes.compare(lastStart + 1, 4, "    "), 0) << name << " ends before a trace's text";
}

TEST_F(Record, SizeRotationEndsEveryFileOnAWholeTraceAndLosesNothing) {
  const std::string input = dataReports(0, 400);
  const std::string whole = oneCapture({"-c", "-l"}, input);
  constexpr std::size_t Limit = 2000;
  ASSERT_EQ(run({"-c", "-l", "-q", "-o", path("cap.log"), "--rotate=2000"}, input), 0) << errors();
  const std::vector<std::string> names = files("cap.log");
  ASSERT_GT(names.size(), 5U);
  EXPECT_EQ(names[0], "cap.log");
  EXPECT_EQ(names[1], "cap.log.1");
  EXPECT_EQ(joined(names), whole);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string bytes = readFile(path(names[i]));
    expectWholeTraces(bytes, names[i]);
    if (i + 1 == names.size()) break;
    // Each but the last reached the size, and only with its last trace.
    EXPECT_GE(bytes.size(), Limit) << names[i];
    const std::size_t lastTrace = bytes.rfind("\n", bytes.rfind("\n", bytes.size() - 2) - 1);
    EXPECT_LT(lastTrace + 1, Limit) << names[i];
  }
  EXPECT_EQ(errors(), "");
}

TEST_F(Record, EachNewFileBeginsWithTheStatusLinesAsACaptureDoes) {
  const std::string input = dataReports(0, 100) + dataReport(5, "OTHER");
  const std::string status = "Showing reports from node 'G4ZLK' only\n";
  const std::string whole = oneCapture({"-c", "-l", "-r", "G4ZLK"}, input);
  ASSERT_EQ(whole.rfind(status, 0), 0U);
  ASSERT_EQ(run({"-c", "-l", "-r", "G4ZLK", "-q", "-o", path("cap.log"), "--rotate=1K"}, input), 0);
  const std::vector<std::string> names = files("cap.log");
  ASSERT_GT(names.size(), 2U);
  std::string traces;
  for (const std::string &name : names) {
    const std::string bytes = readFile(path(name));
    ASSERT_EQ(bytes.rfind(status, 0), 0U) << name;
    expectWholeTraces(bytes.substr(status.size()), name);
    traces += bytes.substr(status.size());
  }
  EXPECT_EQ(status + traces, whole);
}

TEST_F(Record, KeepRemovesTheOldestFilesTheRunMadeAndNoOther) {
  // A file of the first name from a run before: appended to, never emptied
  // nor removed.
  ASSERT_TRUE(zelktest::writeFile(path("cap.log"), "from the run before\n"));
  const std::string input = dataReports(0, 300);
  const std::string whole = oneCapture({"-c", "-l"}, input);
  ASSERT_EQ(run({"-c", "-l", "-q", "-o", path("cap.log"), "--rotate=1000", "--keep=2"}, input), 0) << errors();
  const std::vector<std::string> names = files("cap.log");
  ASSERT_EQ(names.size(), 3U);
  EXPECT_EQ(names[0], "cap.log");
  const std::string first = readFile(path("cap.log"));
  EXPECT_EQ(first.rfind("from the run before\n", 0), 0U);
  // The two newest numbered files, whose traces end the capture.
  const std::string newest = readFile(path(names[1])) + readFile(path(names[2]));
  ASSERT_LT(newest.size(), whole.size());
  EXPECT_EQ(whole.compare(whole.size() - newest.size(), newest.size(), newest), 0);
  EXPECT_GT(std::stoi(names[1].substr(std::string("cap.log.").size())), 2);
  EXPECT_EQ(errors(), "");
}

TEST_F(Record, RecordOptionsThatCannotBeUsedEndTheRunAtOnce) {
  const std::string input = dataReports(0, 3);
  EXPECT_EQ(run({"-o", path("cap.log"), "--rotate=10X"}, input), 1 << 8);
  EXPECT_EQ(run({"-o", path("cap.log"), "--keep=2"}, input), 1 << 8);
  EXPECT_EQ(errors(),
            "zelktrace: --keep needs --rotate: only the files of a rotation are removed; try 'zelktrace "
            "--help'\n");
  EXPECT_EQ(run({"-o", path("cap.log"), "--rotate=1K", "--keep=0"}, input), 1 << 8);
  EXPECT_FALSE(zelktest::fileExists(path("cap.log")));
  // The saved reports may not be the capture file.
  EXPECT_EQ(run({"-q", "-o", path("same"), "--save-reports=" + path("same")}, input), 255 << 8);
  EXPECT_EQ(errors(), "zelktrace: can't open saved reports file '" + path("same") + "': it is the capture file\n");
}

// A program started with its input and output on pipes, standard error on a
// file, for the tests that send reports while it runs.
class Streaming {
 public:
  Streaming(std::vector<std::string> args, const std::string &errorPath) {
    args.insert(args.begin(), ZELKTRACE_BINARY);
    std::string error;
    EXPECT_TRUE(zelktest::spawnChild(args, {"", "", errorPath}, child_, error)) << error;
  }
  // Sends reports and waits until the trace of the last has reached the
  // screen, and so the capture, which is always written first.
  void send(const std::string &reports, const std::string &lastTrace) {
    ASSERT_TRUE(zelktest::writeAll(child_.input, reports));
    ASSERT_TRUE(zelktest::readUntil(child_.output, seen_, lastTrace, 10000)) << lastTrace;
  }
  void sendOnly(const std::string &reports) { ASSERT_TRUE(zelktest::writeAll(child_.input, reports)); }
  void signal(int number) { ASSERT_EQ(kill(child_.pid, number), 0); }
  pid_t pid() const { return child_.pid; }
  int finish() {
    zelktest::closeInput(child_);
    zelktest::readToEnd(child_.output, 10000);
    return zelktest::finishChild(child_);
  }

 private:
  Child child_;
  std::string seen_;
};

std::string traceOf(int n) { return " A" + std::to_string(n) + ">B <UI> DATA:\n"; }

TEST_F(Record, SignalTwoAfterARenameGoesOnInANewFileLosingNothing) {
  const std::string whole = oneCapture({"-c", "-l"}, dataReports(0, 100));
  Streaming run({"-c", "-l", "-o", path("cap.log")}, path("stderr"));
  run.send(dataReports(0, 50), traceOf(49));
  ASSERT_EQ(std::rename(path("cap.log").c_str(), path("cap.log.1").c_str()), 0);
  // Reports stream on while the signal is taken.
  run.signal(SIGUSR2);
  run.sendOnly(dataReports(50, 60));
  run.send(dataReports(60, 70), traceOf(69));
  // Without a rename the same file is opened again and appended to.
  run.signal(SIGUSR2);
  run.send(dataReports(70, 100), traceOf(99));
  EXPECT_EQ(run.finish(), 0);
  const std::string before = readFile(path("cap.log.1"));
  const std::string after = readFile(path("cap.log"));
  EXPECT_EQ(before + after, whole);
  EXPECT_GE(before.size(), whole.find(traceOf(49)));
  expectWholeTraces(after, "cap.log");
  EXPECT_EQ(errors(), "");
}

TEST_F(Record, LogrotateInCreateModeWithSignalTwoLosesNothing) {
#ifdef ZELKTRACE_LAUNCHER
  GTEST_SKIP() << "logrotate runs natively only";
#endif
  // In /usr/sbin, which a user's PATH may lack.
  const std::string logrotate = access("/usr/sbin/logrotate", X_OK) == 0 ? "/usr/sbin/logrotate" : "logrotate";
  if (std::system(("command -v " + logrotate + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "logrotate is not installed (Debian package logrotate)";
  const std::string whole = oneCapture({"-c", "-l"}, dataReports(0, 80));
  Streaming run({"-c", "-l", "-o", path("cap.log")}, path("stderr"));
  run.send(dataReports(0, 40), traceOf(39));
  ASSERT_TRUE(zelktest::writeFile(path("logrotate.conf"),
                                  "\"" + path("cap.log") + "\" {\n  create\n  rotate 3\n  postrotate\n    kill -USR2 " +
                                      std::to_string(run.pid()) + "\n  endscript\n}\n"));
  const std::string command = logrotate + " -f -s '" + path("logrotate.state") + "' '" + path("logrotate.conf") +
                              "' 2>'" + path("logrotate.errors") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << readFile(path("logrotate.errors"));
  run.send(dataReports(40, 80), traceOf(79));
  EXPECT_EQ(run.finish(), 0);
  const std::string rotated = readFile(path("cap.log.1"));
  EXPECT_FALSE(rotated.empty());
  EXPECT_EQ(rotated + readFile(path("cap.log")), whole);
  EXPECT_EQ(errors(), "");
}

// A next file that cannot be opened is said once; the traces meanwhile are
// lost (counting toward the size), and the file after it is opened.
TEST_F(Record, ANextFileThatCannotBeOpenedIsTriedAgainInItsTurn) {
  ASSERT_TRUE(fs::create_directory(path("dir")));
  Streaming run({"-c", "-l", "-o", path("dir/cap.log"), "--rotate=1000"}, path("stderr"));
  run.send(dataReports(0, 10), traceOf(9));
  ASSERT_EQ(std::rename(path("dir").c_str(), path("gone").c_str()), 0);
  run.send(dataReports(10, 40), traceOf(39));
  ASSERT_TRUE(fs::create_directory(path("dir")));
  run.send(dataReports(40, 80), traceOf(79));
  EXPECT_EQ(run.finish(), 1 << 8);
  EXPECT_EQ(errors(), "zelktrace: opening capture file '" + path("dir/cap.log.1") + "': No such file or directory\n");
  // The files made once the directory is back hold the last traces, whole.
  std::vector<std::string> later;
  for (const auto &entry : fs::directory_iterator(path("dir"))) later.push_back(entry.path().string());
  ASSERT_FALSE(later.empty());
  std::sort(later.begin(), later.end(), [](const std::string &a, const std::string &b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  const std::string last = readFile(later.back());
  expectWholeTraces(last, later.back());
  EXPECT_NE(last.find(traceOf(79)), std::string::npos);
  EXPECT_LE(later.size(), 3U);  // not a file for every trace missed
}

// The libfaketime that reads the time from a file at each call, so that
// the test moves the clock between reports.
std::string fakeTimeLibrary() {
  for (const char *candidate :
       {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
        "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
        "/usr/lib/arm-linux-gnueabihf/faketime/libfaketimeMT.so.1", "/usr/lib/faketime/libfaketimeMT.so.1"})
    if (access(candidate, R_OK) == 0) return candidate;
  return "";
}

// Runs `body` with the program's clock set by what the test writes to
// `clockFile` (frozen there until the next write).
class FakeClock {
 public:
  explicit FakeClock(const std::string &clockFile) : file_(clockFile) {
    setenv("LD_PRELOAD", fakeTimeLibrary().c_str(), 1);
    setenv("FAKETIME_TIMESTAMP_FILE", clockFile.c_str(), 1);
    setenv("FAKETIME_NO_CACHE", "1", 1);
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    // Under AddressSanitizer the preloaded library comes before its
    // runtime, which it would refuse.
    const char *asan = std::getenv("ASAN_OPTIONS");
    asanBefore_ = asan != nullptr ? asan : "";
    setenv("ASAN_OPTIONS", (asanBefore_ + (asanBefore_.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
  }
  ~FakeClock() {
    for (const char *name :
         {"LD_PRELOAD", "FAKETIME_TIMESTAMP_FILE", "FAKETIME_NO_CACHE", "FAKETIME_DONT_FAKE_MONOTONIC"})
      unsetenv(name);
    if (asanBefore_.empty())
      unsetenv("ASAN_OPTIONS");
    else
      setenv("ASAN_OPTIONS", asanBefore_.c_str(), 1);
  }
  FakeClock(const FakeClock &) = delete;
  FakeClock &operator=(const FakeClock &) = delete;
  // "2027-01-03 09:59:58", which libfaketime reads in the zone of TZ.
  void set(const std::string &when) const { ASSERT_TRUE(zelktest::writeFile(file_, when + "\n")); }

 private:
  std::string file_;
  std::string asanBefore_;
};

struct ClockRotation {
  std::string name;
  std::vector<std::string> args;  // besides -c -l -o and the pattern
  std::string pattern;
  const char *zone;
  // The clock (in the zone) at the start and before each report, and the
  // file each report's trace must be in.
  std::vector<std::pair<std::string, std::string>> steps;
};

class ClockRotations : public Record, public testing::WithParamInterface<ClockRotation> {};

TEST_P(ClockRotations, SwitchOnTheBoundaryBeforeTheFirstTraceAfterIt) {
#ifdef ZELKTRACE_LAUNCHER
  GTEST_SKIP() << "libfaketime is preloaded natively only";
#endif
  if (fakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed (Debian package faketime)";
  const ClockRotation &c = GetParam();
  setenv("TZ", c.zone, 1);
  const FakeClock clock(path("clock"));
  clock.set(c.steps[0].first);
  std::vector<std::string> args{"-c", "-l", "-o", path(c.pattern)};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Streaming run(args, path("stderr"));
  std::vector<std::pair<std::string, std::string>> expected;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    clock.set(c.steps[i].first);
    const int n = static_cast<int>(i);
    run.send(dataReport(n), traceOf(n));
    if (expected.empty() || expected.back().first != c.steps[i].second) expected.emplace_back(c.steps[i].second, "");
    expected.back().second += traceOf(n);
  }
  EXPECT_EQ(run.finish(), 0);
  std::vector<std::string> names;
  for (const auto &[name, traces] : expected) {
    names.push_back(name);
    const std::string bytes = readFile(path(name));
    std::string found;
    for (std::size_t at = bytes.find(" A"); at != std::string::npos; at = bytes.find(" A", at + 1))
      found += bytes.substr(at, bytes.find('\n', at) - at + 1);
    EXPECT_EQ(found, traces) << name;
  }
  EXPECT_EQ(files("cap-"), names);
  EXPECT_EQ(errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockRotations,
                         testing::Values(ClockRotation{"HourlyInUtc",
                                                       {"--rotate=hourly"},
                                                       "cap-%Y%m%d-%H.log",
                                                       "UTC0",
                                                       {{"2027-01-03 09:59:58", "cap-20270103-09.log"},
                                                        {"2027-01-03 09:59:59", "cap-20270103-09.log"},
                                                        {"2027-01-03 10:00:00", "cap-20270103-10.log"},
                                                        {"2027-01-03 10:59:59", "cap-20270103-10.log"},
                                                        {"2027-01-03 13:00:01", "cap-20270103-13.log"}}},
                                         // Local midnight in central European time, on the day
                                         // summer time begins (a day of 23 hours).
                                         ClockRotation{"DailyInTheLocalZone",
                                                       {"--rotate=daily", "--local-time"},
                                                       "cap-%Y%m%d.log",
                                                       "CET-1CEST,M3.5.0,M10.5.0/3",
                                                       {{"2027-03-27 23:59:59", "cap-20270327.log"},
                                                        {"2027-03-28 00:00:00", "cap-20270328.log"},
                                                        {"2027-03-28 23:59:59", "cap-20270328.log"},
                                                        {"2027-03-29 00:00:00", "cap-20270329.log"}}}),
                         [](const testing::TestParamInfo<ClockRotation> &param) { return param.param.name; });

TEST_F(Record, SavedReportsDecodeAgainAsTheLiveRunDid) {
  // Reports from two nodes, one of another type, text between reports, two
  // on one line, a nested object with a brace and a quote in a string, one
  // over several lines, and one never closed.
  const std::string input = dataReports(0, 20) + "garbage between reports\n" + dataReport(20, "OTHER") +
                            R"({"@type":"Other"})" + dataReport(21).substr(0, dataReport(21).size() - 1) +
                            dataReport(22) +
                            R"({"@type":"L2Trace","reportFrom":"G4ZLK","port":"2","srce":"A23","dest":"B",)"
                            R"("l2Type":"UI","time":1799014423,"extra":{"s":"a } and a \" in it"},"ptcl":"DATA",)"
                            R"("info":"nested"})"
                            "\n{\n  \"@type\": \"L2Trace\",\n  \"reportFrom\": \"G4ZLK\", \"port\": \"2\",\n"
                            R"(  "srce":"A24","dest":"B","l2Type":"UI","time":1799014424,"ptcl":"DATA","info":"lines"})"
                            "\n" +
                            dataReports(25, 30) + R"({"@type":"L2Trace","reportFrom":"G4ZLK")";
  ASSERT_EQ(run({"-c", "-l", "-j", "-r", "G4ZLK", "-q", "-o", path("live.log"), "--save-reports=" + path("saved.json")},
                input),
            0)
      << errors();
  const std::string saved = readFile(path("saved.json"));
  // Every report read, before the filter, one to a line with its braces.
  // 31 reports, one of them with three line ends of its own.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 31 + 3);
  EXPECT_NE(saved.find(dataReport(20, "OTHER")), std::string::npos);
  EXPECT_NE(saved.find("{\"@type\":\"Other\"}\n"), std::string::npos);
  EXPECT_EQ(saved.find("garbage"), std::string::npos);
  ASSERT_TRUE(zelktest::writeFile(path("input.json"), saved));
  Child replay;
  std::string error;
  ASSERT_TRUE(zelktest::spawnChild({ZELKTRACE_BINARY, "-c", "-l", "-j", "-r", "G4ZLK", "-q", "-o", path("replay.log")},
                                   {path("input.json"), path("stdout"), ""}, replay, error));
  EXPECT_EQ(zelktest::finishChild(replay), 0);
  EXPECT_EQ(readFile(path("replay.log")), readFile(path("live.log")));
  // With other switches, the saved reports decode as the input did.
  const std::string fromSaved = oneCapture({"-H", "-W"}, saved);
  EXPECT_EQ(oneCapture({"-H", "-W"}, input), fromSaved);
}

// The capture's traces in `bytes` are whole and stand in the capture
// without rotation `whole` in this order, from `from` on; returns where the
// next may begin.
std::size_t expectPieceOf(const std::string &whole, const std::string &bytes, std::size_t from,
                          const std::string &name) {
  if (bytes.empty()) return from;
  expectWholeTraces(bytes, name);
  const std::size_t at = whole.find(bytes, from);
  EXPECT_NE(at, std::string::npos) << name << " is not a piece of the capture";
  return at == std::string::npos ? from : at + bytes.size();
}

TEST_F(Record, AFullTmpfsCutsTheCaptureBackToItsLastWholeTrace) {
#ifdef ZELKTRACE_LAUNCHER
  GTEST_SKIP() << "the tmpfs is mounted natively only";
#endif
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here: unshare -rm (user namespaces) is not allowed";
  const std::string input = dataReports(0, 1000);
  const std::string whole = oneCapture({"-c", "-l"}, input);
  ASSERT_GT(whole.size(), 64U * 1024);
  fs::create_directory(path("full"));
  // A tmpfs of 32 KiB in a mount namespace of its own, gone with it: the
  // capture is copied out before it ends.
  const std::string script =
      "mount -t tmpfs -o size=32k tmpfs \"$1/full\" || exit 77\n"
      "\"$0\" -c -l -q -o \"$1/full/cap.log\" < \"$1/input.json\" >/dev/null 2>\"$1/stderr\"\n"
      "echo $? >\"$1/status\"\n"
      "cp \"$1/full/cap.log\" \"$1/cap.log\"\n";
  ASSERT_TRUE(zelktest::writeFile(path("input.json"), input));
  Child child;
  std::string error;
  const std::string dir = path("");
  ASSERT_TRUE(
      zelktest::spawnChild({"unshare", "-rm", "sh", "-c", script, ZELKTRACE_BINARY, dir.substr(0, dir.size() - 1)},
                           {"/dev/null", "/dev/null", ""}, child, error));
  const int status = zelktest::finishChild(child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "mounting a tmpfs was refused";
  ASSERT_EQ(status, 0);
  EXPECT_EQ(readFile(path("status")), "1\n");
  EXPECT_EQ(errors(), "zelktrace: writing capture file '" + path("full/cap.log") +
                          "': No space left on device; cut back to its last whole trace\n");
  const std::string cut = readFile(path("cap.log"));
  EXPECT_GT(cut.size(), 16U * 1024);
  EXPECT_LE(cut.size(), 32U * 1024);
  EXPECT_EQ(whole.rfind(cut, 0), 0U);
  expectWholeTraces(cut, "cap.log");
}

TEST_F(Record, AFileSizeLimitCutsEachFileBackAndTheRotationTriesTheNext) {
#ifdef ZELKTRACE_LAUNCHER
  GTEST_SKIP() << "prlimit runs natively only";
#endif
  if (std::system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "prlimit (util-linux) is missing";
  const std::string input = dataReports(0, 600);
  const std::string whole = oneCapture({"-c", "-l"}, input);
  // Each file may hold 3000 bytes and is meant to reach 4000: each is cut
  // back, and what falls between counts toward the next.
  EXPECT_EQ(run({"-c", "-l", "-q", "-o", path("cap.log"), "--rotate=4000"}, input, {"prlimit", "--fsize=3000"}),
            1 << 8);
  EXPECT_EQ(errors(), "zelktrace: writing capture file '" + path("cap.log") +
                          "': File too large; cut back to its last whole trace; the next file is tried in its turn\n");
  const std::vector<std::string> names = files("cap.log");
  ASSERT_GT(names.size(), 3U);
  std::size_t at = 0;
  for (const std::string &name : names) {
    const std::string bytes = readFile(path(name));
    EXPECT_LE(bytes.size(), 3000U) << name;
    EXPECT_GT(bytes.size(), 2000U) << name;
    at = expectPieceOf(whole, bytes, at, name);
  }
}

}  // namespace
