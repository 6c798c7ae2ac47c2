// Every file command through the real binary, on a page and on a tree, with
// the sidecar files the commands meet in practice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_commands_fixture.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;

// Each step starts from the files the step before it left, so the order of the runs matters.
TEST_F(FileCommandsTest, PageGoesThroughEveryCommand) {
  writeFile(dir / "page.html", kPage);
  const std::string once = optimized(kPage);
  // The second -b run reads a page that is already optimized, so its expected sizes come from a
  // pass over that output.
  const std::string twice = optimized(once);

  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, once, Backup::Made));
  EXPECT_EQ(readFile(dir / "page.html"), once);
  EXPECT_EQ(readFile(dir / "page.html.Vokra.Save"), kPage);

  // A second backup run keeps the first backup.
  expectRun({"page.html", "-b"},
            optimizeLines("page.html", once, twice, Backup::Kept));
  EXPECT_EQ(readFile(dir / "page.html"), twice);
  // The backup still holds the first original, not the once-optimized text; overwriting it here
  // would lose the only copy of kPage.
  EXPECT_EQ(readFile(dir / "page.html.Vokra.Save"), kPage);

  // Restoring twice works twice; the backup stays.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    expectRun({"page.html", "-r"},
              "Restoring original file: page.html ... Done.\n");
    EXPECT_EQ(readFile(dir / "page.html"), kPage);
    EXPECT_EQ(readFile(dir / "page.html.Vokra.Save"), kPage);
  }

  // Without -b no backup is reported, but the one from the first run is still there for -m to put
  // back.
  expectRun({"page.html"}, optimizeLines("page.html", kPage, once));
  expectRun({"page.html", "-m"},
            "Moving backup to original location: page.html.Vokra.Save ... "
            "Done.\n");
  EXPECT_EQ(readFile(dir / "page.html"), kPage);
  EXPECT_FALSE(present(dir / "page.html.Vokra.Save"));

  // The -m run used up the old backup, so this one is reported as made, not kept.
  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, once, Backup::Made));
  expectRun({"page.html", "-d"},
            "Removing backup file: page.html.Vokra.Save ... Done.\n");
  // Unlike -m, -d drops the backup and leaves the optimized text in the page.
  EXPECT_EQ(readFile(dir / "page.html"), once);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"page.html"});
}

TEST_F(FileCommandsTest, MissingBackupIsSkippedByEveryBackupCommand) {
  writeFile(dir / "page.html", kPage);
  struct Case {
    std::string_view command;
    std::string expected;
  };
  // The -r message names the page, while -d and -m name the backup file.
  const Case cases[] = {
      {"-r", "Restoring original file: page.html" + kSkip},
      {"-d", "Removing backup file: page.html.Vokra.Save" + kSkip},
      {"-m",
       "Moving backup to original location: page.html.Vokra.Save" + kSkip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    expectRun({"page.html", std::string(c.command)}, c.expected);
    EXPECT_EQ(readFile(dir / "page.html"), kPage);
    // A skipped command must not leave a new file behind either.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"page.html"});
  }
}

TEST_F(FileCommandsTest, TreeGoesThroughEveryCommand) {
  writeFile(dir / "site/index.html", kPage);
  // This has the same text as index.html, so only its name keeps it from being optimized.
  writeFile(dir / "site/notes.txt", kPage);
  writeFile(dir / "site/sub/page.htm", kSmallPage);
  const std::string index = native("site/index.html");
  const std::string sub = native("site/sub/page.htm");
  const std::string indexAfter = optimized(kPage);
  const std::string subAfter = optimized(kSmallPage);
  // Both sums are made signed before the subtraction, so output larger than its input would give a
  // negative total instead of wrapping round.
  const long long total =
      static_cast<long long>(kPage.size() + kSmallPage.size()) -
      static_cast<long long>(indexAfter.size() + subAfter.size());
  // A total of zero prints no line at all, so the expected text is then empty.
  const std::string totalLine =
      total ? "\nTotal saved: " + std::to_string(total) + " bytes.\n" : "";

  // index.html comes before sub/page.htm in the walk, and the total follows the last page.
  expectRun({"site", "-b"},
            optimizeLines(index, kPage, indexAfter, Backup::Made) +
                optimizeLines(sub, kSmallPage, subAfter, Backup::Made) +
                totalLine);
  EXPECT_EQ(readFile(dir / "site/notes.txt"), kPage);
  EXPECT_EQ(readFile(dir / sub), subAfter);

  // Restoring prints no total, since nothing is saved.
  expectRun({"site", "-r"}, "Restoring original file: " + index +
                                " ... Done.\nRestoring original file: " + sub +
                                " ... Done.\n");
  EXPECT_EQ(readFile(dir / index), kPage);
  EXPECT_EQ(readFile(dir / sub), kSmallPage);

  expectRun({"site", "-d"},
            "Removing backup file: " + index +
                ".Vokra.Save ... Done.\nRemoving backup file: " + sub +
                ".Vokra.Save ... Done.\n");
  EXPECT_EQ(namesIn(dir / "site"),
            (std::vector<std::string>{"index.html", "notes.txt", "sub"}));

  // The -r run put both originals back, so this run saves the same bytes as the one with -b.
  expectRun({"site"}, optimizeLines(index, kPage, indexAfter) +
                          optimizeLines(sub, kSmallPage, subAfter) + totalLine);
  // The -d run removed both backups and the plain run made none, so -m skips each page and the
  // optimized text stays.
  expectRun({"site", "-m"}, "Moving backup to original location: " + index +
                                ".Vokra.Save" + kSkip +
                                "Moving backup to original location: " + sub +
                                ".Vokra.Save" + kSkip);
  EXPECT_EQ(readFile(dir / index), indexAfter);
}

}  // namespace
