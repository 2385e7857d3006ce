// Golden tests: each case runs the real zelktrace binary with an option list
// on exact input bytes and compares the exact bytes it writes (under TZ=UTC),
// in an empty working directory that it must leave empty.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

struct GoldenCase {
  std::string name;
  // Command-line words. "@CAPTURE" stands for a fresh capture file path,
  // "@FIFO" for a named pipe made for the case (in `errors` too).
  std::vector<std::string> args;
  std::string input;
  // Standard output after the banner (and after the hint line when there are
  // no arguments). "@CAPTURE" stands for the capture file path.
  std::string output;
  // The capture file's exact contents. When it is not given but the args
  // name "@CAPTURE", the file must not have been created.
  std::optional<std::string> capture = std::nullopt;
  int status = 0;
  // When set, `output` is all of standard output, banner included.
  bool wholeOutput = false;
  // Standard error's exact bytes; not looked at when not given.
  std::optional<std::string> errors = std::nullopt;
  // "NAME=value" settings for the program's environment. NO_COLOR and
  // ZELKTRACE_COLOURS are taken out of it unless a case sets them here.
  std::vector<std::string> environment = {};
};

// The banner every run begins with. Inline, so that it is built before the
// case tables of every file that includes this one use it.
inline const std::string Banner =
    "\n\"zelktrace\" JSON to AX25 Trace Decoder for ZELK\n"
    "Version 1.0, Copyright (C) 2026 the zelktrace developers\n\n";

void runGoldenCase(const GoldenCase &c);

// Every registered case, for tools that want the inputs (the fuzz corpus).
std::vector<const GoldenCase *> &goldenRegistry();

std::string goldenTestName(const testing::TestParamInfo<GoldenCase> &info);

// Declares a parameterised suite over a table `std::vector<GoldenCase> Table`.
#define ZELK_GOLDEN_SUITE(Suite, Table)                                             \
  class Suite : public testing::TestWithParam<GoldenCase> {};                       \
  TEST_P(Suite, Output) { runGoldenCase(GetParam()); }                              \
  INSTANTIATE_TEST_SUITE_P(Cases, Suite, testing::ValuesIn(Table), goldenTestName); \
  [[maybe_unused]] static const bool Suite##Registered = [] {                       \
    for (const GoldenCase &c : Table) goldenRegistry().push_back(&c);               \
    return true;                                                                    \
  }()

// Test names already say which case ran; print only the name.
inline void PrintTo(const GoldenCase &c, std::ostream *os) { *os << c.name; }
