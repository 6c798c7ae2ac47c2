// The fixture of the end-to-end file command tests: a temporary directory to
// run the real binary in, and a check of everything one run prints.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vokra_test {

/// What a backup command prints for a page without a backup.
inline const std::string kSkip = " ... Skipping. Backup file does not exist.\n";

/// Runs the real binary in a fresh directory of its own.
class FileCommandsTest : public ::testing::Test {
 protected:
  // Runs the binary in the test's directory and checks its whole output.
  void expectRun(const std::vector<std::string>& arguments,
                 const std::string& expected) {
    RunResult run = runVokra(arguments, dir.path());
    EXPECT_EQ(run.out, std::string(kBanner) + expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
  }

  TempDir dir;
};

}  // namespace vokra_test
