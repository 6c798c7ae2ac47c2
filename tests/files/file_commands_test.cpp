// processFile in this process: the savings report, and every failure path,
// the real file system where it can fail on demand and a failing platform
// where it cannot.
#include "files/file_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/settings.h"
#include "support/failing_platform.h"
#include "support/test_support.h"

namespace {

using vokra::Command;
using namespace vokra_test;

TEST(SavingsReport, PrintsTheSavingInItsExactFormat) {
  struct Case {
    std::string_view name;
    std::int64_t before;
    std::int64_t after;
    std::string_view expected;
  };
  const Case cases[] = {
      // The worked values.
      {"twelve percent", 10000, 8766, "\n  1234 bytes (12.34%) saved.\n\n"},
      {"under one percent", 1000, 995, "\n  5 bytes (00.50%) saved.\n\n"},
      {"a third, truncated", 3, 2, "\n  1 bytes (33.33%) saved.\n\n"},
      {"everything", 500, 0, "\n  500 bytes (100.00%) saved.\n\n"},
      {"nothing saved", 700, 700, ""},
      // Truncation, not rounding: 1/7 is 14.2857...
      {"a seventh", 7, 6, "\n  1 bytes (14.28%) saved.\n\n"},
      {"one hundredth", 10000, 9999, "\n  1 bytes (00.01%) saved.\n\n"},
      // Negative savings: one minus sign in front of the whole percentage.
      {"grew by half a percent", 1000, 1005,
       "\n  -5 bytes (-00.50%) saved.\n\n"},
      {"grew below a hundredth", 100000, 100001,
       "\n  -1 bytes (-00.00%) saved.\n\n"},
      {"tripled", 1, 3, "\n  -2 bytes (-200.00%) saved.\n\n"},
      // An empty page has no percentage.
      {"from nothing", 0, 7, "\n  -7 bytes (00.00%) saved.\n\n"},
      // Sizes past 32 bits, and the largest a size can be.
      {"five gigabytes", 5000000000, 1000000000,
       "\n  4000000000 bytes (80.00%) saved.\n\n"},
      {"largest page", INT64_MAX, 0,
       "\n  9223372036854775807 bytes (100.00%) saved.\n\n"},
      {"largest growth", 1, INT64_MAX,
       "\n  -9223372036854775806 bytes (-922337203685477580600.00%) saved."
       "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vokra::savingsReport(c.before, c.after), c.expected);
  }
}

TEST(SavingsReport, TotalAddsEverySavingIn64Bits) {
  vokra::totalSaved = 0;
  std::string printed = captureStdout([] {
    vokra::reportSavings(3000000000, 0);
    vokra::reportSavings(3000000000, 0);
    vokra::reportSavings(10, 15);
    vokra::reportSavings(700, 700);
  });
  EXPECT_EQ(vokra::totalSaved, 5999999995);
  EXPECT_EQ(printed,
            "\n  3000000000 bytes (100.00%) saved.\n\n"
            "\n  3000000000 bytes (100.00%) saved.\n\n"
            "\n  -5 bytes (-50.00%) saved.\n\n");
  vokra::totalSaved = 0;
}

class ProcessFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vokra::selectedCommand = Command::Optimize;
    vokra::pageOptions = {};
    vokra::totalSaved = 0;
    writeFile(page, kPage);
  }

  // Runs processFile on the page with `command`, returning what it printed.
  std::string process(Command command, bool* result = nullptr) {
    vokra::selectedCommand = command;
    bool ok = false;
    std::string printed = captureStdout(
        [&] { ok = vokra::processFile(page, vokra::Links::Follow); });
    if (result) *result = ok;
    return printed;
  }

  TempDir dir;
  const std::string page = dir / "page.html";
  const std::string temporary = page + ".Vokra.Temporary";
  const std::string backup = page + ".Vokra.Save";
  FailingPlatform faults;
};

TEST_F(ProcessFileTest, FailedPassLeavesPageAndTotalAlone) {
  struct Case {
    std::string_view name;
    bool FailingPlatform::*fault;
    std::string_view error;
  };
  const Case cases[] = {
      {"input cannot be opened", &FailingPlatform::failOpenInput,
       "Cannot open input file."},
      {"output cannot be opened", &FailingPlatform::failOpenOutput,
       "Cannot open output file."},
      {"read fails", &FailingPlatform::failRead, "Cannot read input file."},
      // Failing both, so the row holds whether or not the pass writes
      // anything before its end.
      {"write fails", &FailingPlatform::failWrite, "Cannot write output file."},
      {"close fails", &FailingPlatform::failClose, "Cannot write output file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingPlatform platform;
    platform.*c.fault = true;
    if (c.fault == &FailingPlatform::failWrite) platform.failClose = true;
    vokra::ScopedPlatform scoped(platform);
    bool result = true;
    EXPECT_EQ(process(Command::OptimizeWithBackup, &result),
              failedPassLines(page, c.error));
    EXPECT_FALSE(result);
    EXPECT_EQ(readFile(page), kPage);
    EXPECT_FALSE(present(temporary));
    EXPECT_FALSE(present(backup));
    EXPECT_EQ(vokra::totalSaved, 0);
  }
}

// A page that was not replaced saved nothing, whatever its temporary file
// held; a failed cleanup does not undo a replacement.
TEST_F(ProcessFileTest, OnlyAReplacedPageCountsItsSaving) {
  struct Case {
    std::string_view name;
    std::vector<bool FailingPlatform::*> faults;
    bool replaced, cleanedUp;
  };
  // After a rename of the temporary file there is nothing to delete, so a
  // failing deletion shows only where the page gets a copy.
  const Case cases[] = {
      {"replacement fails", {&FailingPlatform::failCopyReplacing}, false, true},
      {"cleanup fails",
       {&FailingPlatform::failRemove},
       true,
       kTemporaryRenamedIntoPlace},
      {"replacement and cleanup fail",
       {&FailingPlatform::failCopyReplacing, &FailingPlatform::failRemove},
       false,
       false},
  };
  const std::string after = optimized(kPage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(page, kPage);
    vokra::totalSaved = 0;
    FailingPlatform platform;
    for (bool FailingPlatform::*fault : c.faults) platform.*fault = true;
    vokra::ScopedPlatform scoped(platform);
    bool result = false;
    EXPECT_EQ(process(Command::Optimize, &result),
              optimizeLines(page, kPage, after, Backup::None, c.replaced,
                            c.cleanedUp));
    EXPECT_TRUE(result);
    EXPECT_EQ(readFile(page), c.replaced ? after : std::string(kPage));
    // The temporary stays only when its deletion failed.
    EXPECT_EQ(readFile(temporary),
              c.cleanedUp ? std::nullopt : std::optional<std::string>(after));
    EXPECT_EQ(vokra::totalSaved,
              c.replaced ? static_cast<std::int64_t>(kPage.size() - after.size())
                         : 0);
  }
}

TEST_F(ProcessFileTest, BackupThatCannotBeMadeKeepsThePageUnlessOneExists) {
  // An existing backup is kept and the page replaced; a backup that could
  // not be written at all keeps the page as it was, or its text is lost.
  struct Case {
    std::string_view name;
    bool backupExists;
    std::string expected;
  };
  const Case cases[] = {
      {"backup exists", true,
       optimizeLines(page, kPage, optimized(kPage), Backup::Kept)},
      {"copy fails", false,
       "Optimizing to file: " + temporary + " ... Done.\nCreating backup " +
           "file: " + backup + " ... Failed.\nCleanup ... Done.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(page, kPage);
    fs::remove(backup);
    if (c.backupExists) writeFile(backup, "first backup");
    FailingPlatform platform;
    platform.failCopyNew = true;
    vokra::ScopedPlatform scoped(platform);
    EXPECT_EQ(process(Command::OptimizeWithBackup), c.expected);
    EXPECT_EQ(readFile(page), c.backupExists ? optimized(kPage)
                                             : std::string(kPage));
    EXPECT_EQ(readFile(backup),
              c.backupExists ? std::optional<std::string>("first backup")
                             : std::nullopt);
    EXPECT_FALSE(present(temporary));
    vokra::totalSaved = 0;
  }
}

TEST_F(ProcessFileTest, BackupCommandsReportFailedCopiesAndDeletions) {
  struct Case {
    std::string_view name;
    Command command;
    bool FailingPlatform::*fault;
    std::string expected;
    std::string_view pageAfter;
  };
  const Case cases[] = {
      {"restore, copy fails", Command::Restore,
       &FailingPlatform::failCopyReplacing,
       "Restoring original file: " + page + " ... Failed.\n", "optimized"},
      {"move, copy fails", Command::MoveBackup,
       &FailingPlatform::failCopyReplacing,
       "Moving backup to original location: " + backup + " ... Failed.\n",
       "optimized"},
      {"move, deletion fails", Command::MoveBackup,
       &FailingPlatform::failRemove,
       "Moving backup to original location: " + backup + " ... Failed.\n",
       kPage},
      {"remove, deletion fails", Command::RemoveBackup,
       &FailingPlatform::failRemove,
       "Removing backup file: " + backup + " ... Failed.\n", "optimized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(page, "optimized");
    writeFile(backup, kPage);
    FailingPlatform platform;
    platform.*c.fault = true;
    vokra::ScopedPlatform scoped(platform);
    bool result = false;
    EXPECT_EQ(process(c.command, &result), c.expected);
    EXPECT_TRUE(result);
    // A failed step keeps the backup, whatever the command.
    EXPECT_EQ(readFile(backup), kPage);
    EXPECT_EQ(readFile(page), c.pageAfter);
  }
}

TEST_F(ProcessFileTest, SizesThatCannotBeProbedCountAsZero) {
  faults.sizes[page] = -1;
  vokra::ScopedPlatform scoped(faults);
  EXPECT_EQ(vokra::fileSize(page, vokra::Links::Follow), 0);
  EXPECT_EQ(vokra::fileSize(dir / "missing.html", vokra::Links::Follow), 0);
  EXPECT_EQ(vokra::fileSize(temporary, vokra::Links::Follow), 0);
  writeFile(temporary, "12345");
  EXPECT_EQ(vokra::fileSize(temporary, vokra::Links::Follow), 5);
}

}  // namespace
