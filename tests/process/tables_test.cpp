// The tables of --heard and --routes in a running process: written on
// SIGUSR1 while the run goes on, at a stop signal, into a file rewritten
// whole, and every --heard-every seconds on a clock the test speeds up.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/reports.h"

namespace {

using reports::liveReport;
using reports::liveTrace;
using zelktest::Child;

constexpr int WaitMs = 5000;

// The heard list's first line for `stations` stations, and its line for
// G4KVM on G4ZLK's port 1 with `frames` UI frames, the last at `last`.
std::string heardTitle(int stations) {
  return "heard: " + std::to_string(stations) + " stations, 0 dropped to make room (room for 1024)";
}
std::string heardRow(int frames, const std::string &last) {
  return "G4ZLK     1    G4KVM     " + std::string(6, ' ') + std::to_string(frames) + "      0      0      0      " +
         std::to_string(frames) + "  1970-01-01 00:00:01  1970-01-01 " + last + "  -\n";
}

// Starts the program with every standard stream a pipe, under `launcher`
// words (faketime) when given.
Child spawn(const std::vector<std::string> &args, const std::vector<std::string> &launcher = {}) {
  std::vector<std::string> words = launcher;
  words.push_back(ZELKTRACE_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  setenv("TZ", "UTC", 1);
  Child child;
  std::string error;
  EXPECT_TRUE(zelktest::spawnChild(words, zelktest::pipeEnd(), zelktest::pipeEnd(), zelktest::pipeEnd(), child, error))
      << error;
  return child;
}

// SIGUSR1 on an idle link writes the list as it stands, and the run goes
// on; the summary line follows the list.
TEST(TablesProcess, SummarySignalWritesTheListAndTheRunGoesOn) {
  Child child = spawn({"-cl", "--heard"});
  std::string seen;
  std::string errors;
  zelktest::writeAll(child.input, liveReport(1));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(1), WaitMs));
  kill(child.pid, SIGUSR1);
  ASSERT_TRUE(zelktest::readUntil(child.error, errors, "0 too long", WaitMs)) << errors;
  EXPECT_NE(errors.find(heardTitle(1)), std::string::npos) << errors;
  EXPECT_NE(errors.find(heardRow(1, "00:00:01")), std::string::npos) << errors;
  EXPECT_LT(errors.find(heardTitle(1)), errors.find("zelktrace: read ")) << errors;
  zelktest::writeAll(child.input, liveReport(2));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(2), WaitMs)) << "the run ended";
  errors.clear();
  kill(child.pid, SIGUSR1);
  ASSERT_TRUE(zelktest::readUntil(child.error, errors, "0 too long", WaitMs)) << errors;
  EXPECT_NE(errors.find(heardRow(2, "00:00:02")), std::string::npos) << errors;
  zelktest::closeInput(child);
  errors += zelktest::readAll(child.error);
  const int status = zelktest::finishChild(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // And once more at the end of input.
  EXPECT_NE(errors.find(heardRow(2, "00:00:02"), errors.find(heardRow(2, "00:00:02")) + 1), std::string::npos)
      << errors;
}

// A stop signal ends the run by that signal, with both tables written.
TEST(TablesProcess, StopSignalWritesTheTables) {
  Child child = spawn({"-cl", "--heard", "--routes"});
  std::string seen;
  zelktest::writeAll(child.input, liveReport(1));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(1), WaitMs));
  kill(child.pid, SIGTERM);
  const std::string errors = zelktest::readToEnd(child.error, WaitMs);
  const int status = zelktest::finishChild(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_NE(errors.find(heardRow(1, "00:00:01")), std::string::npos) << errors;
  EXPECT_NE(errors.find("zelktrace: routes: 0 routes"), std::string::npos) << errors;
}

// The file is replaced whole at each writing, and nothing else is left
// beside it; a link to it stays a link.
TEST(TablesProcess, TheListFileIsReplacedWholeAndNothingIsLeftBesideIt) {
  const std::string directory = testing::TempDir() + "zelk-heard-XXXXXX";
  std::vector<char> name(directory.begin(), directory.end());
  name.push_back('\0');
  ASSERT_NE(mkdtemp(name.data()), nullptr);
  const std::string dir = name.data();
  // Named through a link, which stays a link to the file that is replaced.
  const std::string file = dir + "/real.txt";
  const std::string link = dir + "/heard.txt";
  ASSERT_TRUE(zelktest::writeFile(file, "old\n"));
  ASSERT_EQ(symlink("real.txt", link.c_str()), 0);
  Child child = spawn({"-cl", "--heard-file=" + link});
  std::string seen;
  std::string errors;
  // Made at start-up, empty.
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, "Writing the stations heard into", WaitMs)) << seen;
  EXPECT_EQ(zelktest::readFile(file).rfind(heardTitle(0), 0), 0U) << zelktest::readFile(file);
  zelktest::writeAll(child.input, liveReport(1));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(1), WaitMs));
  kill(child.pid, SIGUSR1);
  // The summary line comes after the list is in place.
  ASSERT_TRUE(zelktest::readUntil(child.error, errors, "0 too long", WaitMs)) << errors;
  const std::string list = zelktest::readFile(file);
  EXPECT_EQ(list.rfind(heardTitle(1), 0), 0U) << list;
  EXPECT_TRUE(list.ends_with(heardRow(1, "00:00:01"))) << list;
  EXPECT_EQ(errors.find("heard:"), std::string::npos) << "the list went to standard error too: " << errors;
  zelktest::closeInput(child);
  const int status = zelktest::finishChild(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> entries;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") entries.push_back(e->d_name);
    closedir(d);
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"heard.txt", "real.txt"}));
  struct stat linked {};
  EXPECT_TRUE(lstat(link.c_str(), &linked) == 0 && S_ISLNK(linked.st_mode)) << "the link was replaced";
  unlink(link.c_str());
  unlink(file.c_str());
  rmdir(dir.c_str());
}

// --heard-every on an idle link: the program's clock runs a hundred times
// fast under faketime, so a list every 60 of its seconds comes about every
// 0.6 s; two of them, with the input still open, show that the wait for
// input ends for them.
TEST(TablesProcess, TheTablesComeEveryIntervalWhileInputIdles) {
  const std::string faketime = "/usr/bin/faketime";
  if (access(faketime.c_str(), X_OK) != 0) GTEST_SKIP() << "faketime is not installed";
  // faketime is preloaded before the sanitizers' run-time in a sanitizer
  // build, which would otherwise refuse to start; the order does no harm.
  const char *asanBefore = std::getenv("ASAN_OPTIONS");
  const std::string asanSaved = asanBefore != nullptr ? asanBefore : "";
  setenv("ASAN_OPTIONS", (asanSaved.empty() ? "" : asanSaved + ":").append("verify_asan_link_order=0").c_str(), 1);
  Child child = spawn({"-cl", "--heard-every=60"}, {faketime, "-f", "+0 x100"});
  if (asanBefore != nullptr)
    setenv("ASAN_OPTIONS", asanSaved.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  std::string seen;
  std::string errors;
  zelktest::writeAll(child.input, liveReport(1));
  ASSERT_TRUE(zelktest::readUntil(child.output, seen, liveTrace(1), WaitMs));
  ASSERT_TRUE(zelktest::readUntil(child.error, errors, heardRow(1, "00:00:01"), WaitMs)) << errors;
  errors.clear();
  ASSERT_TRUE(zelktest::readUntil(child.error, errors, heardRow(1, "00:00:01"), WaitMs)) << errors;
  EXPECT_EQ(errors.find("zelktrace: read "), std::string::npos) << "a summary without --stats: " << errors;
  zelktest::closeInput(child);
  zelktest::readAll(child.error);
  const int status = zelktest::finishChild(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
