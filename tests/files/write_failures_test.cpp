// A write that fails while writing the temporary file, the backup or the
// replacement leaves the page as it was, says "Failed." for that step, and
// the run goes on with the next page. Once on a real full disk (a small
// tmpfs of our own, where mounting is allowed) through the real binary, and
// once through the failing platform, which works everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/directory_walk.h"
#include "files/settings.h"
#include "support/failing_platform.h"
#include "support/small_file_system.h"
#include "support/test_support.h"

namespace {

using vokra::Command;
using namespace vokra_test;

// The page that meets the fault: large enough that its backup takes blocks
// that its optimized text does not, so a disk can hold one and not the other.
std::string bigPage() {
  std::string text;
  while (text.size() < 64 * 1024) text += kPage;
  return text;
}

// The step at which a write fails.
enum class Step { Temporary, Backup, Replacement };

// What the run prints for `page` (`before` optimized to `after`) when a
// write fails at `step` of an optimize run with a backup.
std::string failedStepLines(const std::string& page, std::string_view before,
                            std::string_view after, Step step) {
  switch (step) {
    case Step::Temporary:
      return failedPassLines(page, "Cannot write output file.");
    case Step::Backup:
      return "Optimizing to file: " + page +
             ".Vokra.Temporary ... Done.\n"
             "Creating backup file: " +
             page +
             ".Vokra.Save ... Failed.\n"
             "Cleanup ... Done.\n";
    case Step::Replacement:
      return optimizeLines(page, before, after, Backup::Made, false);
  }
  return {};
}

std::string totalLine(std::int64_t total) {
  return total ? "\nTotal saved: " + std::to_string(total) + " bytes.\n" : "";
}

// The page as it was, and only the backup a finished step may leave: a
// backup that was written out as a copy stays after a failed replacement,
// one that was the page's own file under a second name is taken back, so
// that page and backup are never one file.
void expectPageUntouched(const std::string& site, const std::string& page,
                         bool backupKept) {
  // Compared as truths, so that a failure does not print 64 KB twice.
  EXPECT_TRUE(readFile(site + "/big.html") == page) << "the page changed";
  EXPECT_TRUE(readFile(site + "/big.html.Vokra.Save") ==
              (backupKept ? std::optional<std::string>(page) : std::nullopt))
      << "the backup is not as expected";
  // No temporary file and no half-written hidden copy stays behind.
  std::vector<std::string> expected = {"big.html", "small.html",
                                       "small.html.Vokra.Save"};
  if (backupKept) expected.insert(expected.begin() + 1, "big.html.Vokra.Save");
  EXPECT_EQ(namesIn(site), expected);
}

struct StepCase {
  std::string_view name;
  Step step;
};

// On a real disk the replacement needs no room: the temporary file itself
// is renamed over the page. The failing platform covers that step.
constexpr StepCase kSteps[] = {
    {"temporary file", Step::Temporary},
    {"backup", Step::Backup},
};

TEST(FullDisk, FailedWriteLeavesThePageAndTheRunGoesOn) {
  const std::string big = bigPage();
  const std::string bigAfter = optimized(big);
  const std::string smallAfter = optimized(kSmallPage);
  const std::uint64_t page = blocksFor(big.size());
  const std::uint64_t temporary = blocksFor(bigAfter.size());
  // Room for the small page's temporary, backup and copy at every step.
  ASSERT_GE(temporary, 4 * SmallFileSystem::kBlock);
  ASSERT_GT(page, temporary);
  const std::int64_t smallSaved =
      static_cast<std::int64_t>(kSmallPage.size() - smallAfter.size());
  for (const StepCase& c : kSteps) {
    SCOPED_TRACE(c.name);
    SmallFileSystem disk("1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    writeFile(disk / "site/big.html", big);
    writeFile(disk / "site/small.html", kSmallPage);
    // A writable page's backup can be a second name for its file, which
    // takes no room; a read-only page's backup is written out.
    if (c.step == Step::Backup) {
      fs::permissions(disk / "site/big.html", static_cast<fs::perms>(0444));
    }
    // One block short of what the failing step needs.
    std::uint64_t free = temporary - SmallFileSystem::kBlock;
    if (c.step == Step::Backup) free += page;
    ASSERT_TRUE(disk.leaveFree(free));

    RunResult run = runVokra({"site", "-b"}, disk.path());
    EXPECT_EQ(run.out,
              std::string(kBanner) +
                  failedStepLines("site/big.html", big, bigAfter, c.step) +
                  optimizeLines("site/small.html", kSmallPage, smallAfter,
                                Backup::Made) +
                  totalLine(smallSaved));
    EXPECT_EQ(run.status, 1);
    expectPageUntouched(disk / "site", big, false);
    EXPECT_EQ(readFile(disk / "site/small.html"), smallAfter);
  }
}

// A restore needs room for its copy; -m moves a backup with no other name
// over its page, which needs none, so it works on a full disk.
TEST(FullDisk, FailedRestoreKeepsPageAndBackup) {
  const std::string big = bigPage();
  struct Case {
    std::string_view command;
    std::string_view bigLine, smallLine;
    bool bigMoved;
  };
  const Case cases[] = {
      {"-r", "Restoring original file: site/big.html ... Failed.\n",
       "Restoring original file: site/small.html ... Done.\n", false},
      {"-m",
       "Moving backup to original location: site/big.html.Vokra.Save ... "
       "Done.\n",
       "Moving backup to original location: site/small.html.Vokra.Save ... "
       "Done.\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    SmallFileSystem disk("1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    writeFile(disk / "site/big.html", "optimized");
    writeFile(disk / "site/big.html.Vokra.Save", big);
    writeFile(disk / "site/small.html", "optimized");
    writeFile(disk / "site/small.html.Vokra.Save", kSmallPage);
    ASSERT_TRUE(disk.leaveFree(blocksFor(big.size()) - SmallFileSystem::kBlock));
    RunResult run = runVokra({"site", std::string(c.command)}, disk.path());
    EXPECT_EQ(run.out, std::string(kBanner) + std::string(c.bigLine) +
                           std::string(c.smallLine));
    if (c.bigMoved) {
      EXPECT_TRUE(readFile(disk / "site/big.html") == big);
      EXPECT_FALSE(present(disk / "site/big.html.Vokra.Save"));
    } else {
      EXPECT_EQ(readFile(disk / "site/big.html"), "optimized");
      EXPECT_TRUE(readFile(disk / "site/big.html.Vokra.Save") == big);
    }
    EXPECT_EQ(readFile(disk / "site/small.html"), kSmallPage);
  }
}

TEST(FailingWrites, FailedStepLeavesThePageAndTheWalkGoesOn) {
  struct Case {
    std::string_view name;
    std::vector<bool FailingPlatform::*> faults;
    Step step;
    bool readOnly = false;  // the page's backup is then written as a copy
  };
  const Case cases[] = {
      {"temporary write", {&FailingPlatform::failWrite}, Step::Temporary},
      {"temporary close", {&FailingPlatform::failClose}, Step::Temporary},
      {"backup copy", {&FailingPlatform::failCopyNew}, Step::Backup},
      {"replacement, backup a second name",
       {&FailingPlatform::failCopyReplacing},
       Step::Replacement},
      {"replacement, backup a copy",
       {&FailingPlatform::failCopyReplacing},
       Step::Replacement,
       true},
  };
  const std::string big = bigPage();
  const std::string bigAfter = optimized(big);
  const std::string smallAfter = optimized(kSmallPage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string site = dir / "site";
    writeFile(site + "/big.html", big);
    writeFile(site + "/small.html", kSmallPage);
    if (c.readOnly) {
      fs::permissions(site + "/big.html", static_cast<fs::perms>(0444));
    }
    FailingPlatform platform;
    platform.faultyPath = "/big.html";
    for (bool FailingPlatform::*fault : c.faults) platform.*fault = true;
    vokra::ScopedPlatform scoped(platform);
    vokra::selectedCommand = Command::OptimizeWithBackup;
    vokra::pageOptions = {};
    vokra::totalSaved = 0;
    std::string printed = captureStdout([&] { vokra::walkDirectory(site); });
    EXPECT_EQ(printed,
              failedStepLines(site + "/big.html", big, bigAfter, c.step) +
                  optimizeLines(site + "/small.html", kSmallPage, smallAfter,
                                Backup::Made));
    expectPageUntouched(site, big, c.readOnly && c.step == Step::Replacement);
    EXPECT_EQ(readFile(site + "/small.html"), smallAfter);
    vokra::selectedCommand = Command::Optimize;
  }
}

}  // namespace
