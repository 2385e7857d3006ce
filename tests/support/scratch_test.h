// A test fixture that makes scratch files for a test and removes them after
// it, and starts the program with its input empty (for the process tests
// that feed it through a socket or a broker).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/process.h"

namespace zelktest {

class ScratchTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const std::string &path : made_) unlink(path.c_str());
  }
  // A new file in the test's temporary folder whose name begins with `stem`,
  // holding `text`; removed when the test ends.
  std::string scratch(const std::string &stem, const std::string &text = "") {
    const std::string path = scratchFile(testing::TempDir(), stem);
    EXPECT_FALSE(path.empty());
    if (!text.empty()) {
      EXPECT_TRUE(writeFile(path, text));
    }
    made_.push_back(path);
    return path;
  }

 private:
  std::vector<std::string> made_;
};

// The program at `binary` with `args` (in UTC), standard input /dev/null,
// standard output a pipe we read, standard error to the file `errors`.
inline Child spawnWithoutInput(const char *binary, std::vector<std::string> args, const std::string &errors) {
  args.insert(args.begin(), binary);
  setenv("TZ", "UTC", 1);
  Child child;
  std::string error;
  EXPECT_TRUE(spawnChild(args, Redirect{.input = "/dev/null", .output = "", .error = errors}, child, error)) << error;
  return child;
}

}  // namespace zelktest
