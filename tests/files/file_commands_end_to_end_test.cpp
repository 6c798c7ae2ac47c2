// Every file command through the real binary, on a page and on a tree, with
// the sidecar files, permissions and links the commands meet in practice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace vokra_test;

const std::string kSkip = " ... Skipping. Backup file does not exist.\n";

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

TEST_F(FileCommandsTest, PageGoesThroughEveryCommand) {
  writeFile(dir / "page.html", kPage);
  const std::string once = optimized(kPage);
  const std::string twice = optimized(once);

  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, once, Backup::Made));
  EXPECT_EQ(readFile(dir / "page.html"), once);
  EXPECT_EQ(readFile(dir / "page.html.Vokra.Save"), kPage);

  // A second backup run keeps the first backup.
  expectRun({"page.html", "-b"},
            optimizeLines("page.html", once, twice, Backup::Kept));
  EXPECT_EQ(readFile(dir / "page.html"), twice);
  EXPECT_EQ(readFile(dir / "page.html.Vokra.Save"), kPage);

  // Restoring twice works twice; the backup stays.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    expectRun({"page.html", "-r"},
              "Restoring original file: page.html ... Done.\n");
    EXPECT_EQ(readFile(dir / "page.html"), kPage);
    EXPECT_EQ(readFile(dir / "page.html.Vokra.Save"), kPage);
  }

  expectRun({"page.html"}, optimizeLines("page.html", kPage, once));
  expectRun({"page.html", "-m"},
            "Moving backup to original location: page.html.Vokra.Save ... "
            "Done.\n");
  EXPECT_EQ(readFile(dir / "page.html"), kPage);
  EXPECT_FALSE(present(dir / "page.html.Vokra.Save"));

  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, once, Backup::Made));
  expectRun({"page.html", "-d"},
            "Removing backup file: page.html.Vokra.Save ... Done.\n");
  EXPECT_EQ(readFile(dir / "page.html"), once);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"page.html"});
}

TEST_F(FileCommandsTest, MissingBackupIsSkippedByEveryBackupCommand) {
  writeFile(dir / "page.html", kPage);
  struct Case {
    std::string_view command;
    std::string expected;
  };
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
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"page.html"});
  }
}

TEST_F(FileCommandsTest, TreeGoesThroughEveryCommand) {
  writeFile(dir / "site/index.html", kPage);
  writeFile(dir / "site/notes.txt", kPage);
  writeFile(dir / "site/sub/page.htm", kSmallPage);
  const std::string index = "site/index.html";
  const std::string sub = "site/sub/page.htm";
  const std::string indexAfter = optimized(kPage);
  const std::string subAfter = optimized(kSmallPage);
  const long long total =
      static_cast<long long>(kPage.size() + kSmallPage.size()) -
      static_cast<long long>(indexAfter.size() + subAfter.size());
  const std::string totalLine =
      total ? "\nTotal saved: " + std::to_string(total) + " bytes.\n" : "";

  expectRun({"site", "-b"},
            optimizeLines(index, kPage, indexAfter, Backup::Made) +
                optimizeLines(sub, kSmallPage, subAfter, Backup::Made) +
                totalLine);
  EXPECT_EQ(readFile(dir / "site/notes.txt"), kPage);
  EXPECT_EQ(readFile(dir / sub), subAfter);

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

  expectRun({"site"}, optimizeLines(index, kPage, indexAfter) +
                          optimizeLines(sub, kSmallPage, subAfter) + totalLine);
  expectRun({"site", "-m"}, "Moving backup to original location: " + index +
                                ".Vokra.Save" + kSkip +
                                "Moving backup to original location: " + sub +
                                ".Vokra.Save" + kSkip);
  EXPECT_EQ(readFile(dir / index), indexAfter);
}

TEST_F(FileCommandsTest, ReadOnlyPagesAndBackupsAreMadeWritableFirst) {
  writeFile(dir / "page.html", kPage);
  fs::permissions(dir / "page.html", static_cast<fs::perms>(0444));
  const std::string once = optimized(kPage);

  // The backup takes the page's permissions as they were.
  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, once, Backup::Made));
  EXPECT_EQ(readFile(dir / "page.html"), once);
  EXPECT_EQ(modeOf(dir / "page.html"), 0644u);
  EXPECT_EQ(modeOf(dir / "page.html.Vokra.Save"), 0444u);

  fs::permissions(dir / "page.html", static_cast<fs::perms>(0444));
  expectRun({"page.html", "-r"},
            "Restoring original file: page.html ... Done.\n");
  EXPECT_EQ(readFile(dir / "page.html"), kPage);
  EXPECT_EQ(modeOf(dir / "page.html"), 0644u);

  fs::permissions(dir / "page.html", static_cast<fs::perms>(0444));
  expectRun({"page.html", "-m"},
            "Moving backup to original location: page.html.Vokra.Save ... "
            "Done.\n");
  EXPECT_EQ(modeOf(dir / "page.html"), 0644u);
  EXPECT_FALSE(present(dir / "page.html.Vokra.Save"));

  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, once, Backup::Made));
  fs::permissions(dir / "page.html.Vokra.Save", static_cast<fs::perms>(0444));
  expectRun({"page.html", "-d"},
            "Removing backup file: page.html.Vokra.Save ... Done.\n");
  EXPECT_FALSE(present(dir / "page.html.Vokra.Save"));
}

TEST_F(FileCommandsTest, ReplacedPageKeepsItsPermissions) {
  writeFile(dir / "page.html", kPage);
  fs::permissions(dir / "page.html", static_cast<fs::perms>(0640));
  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, optimized(kPage), Backup::Made));
  EXPECT_EQ(modeOf(dir / "page.html"), 0640u);
  EXPECT_EQ(modeOf(dir / "page.html.Vokra.Save"), 0640u);
}

TEST_F(FileCommandsTest, LinkNamedOnTheCommandLineStaysALink) {
  writeFile(dir / "real/page.html", kPage);
  fs::create_symlink("real/page.html", dir / "link.html");
  expectRun({"link.html", "-b"},
            optimizeLines("link.html", kPage, optimized(kPage), Backup::Made));
  EXPECT_TRUE(fs::is_symlink(dir / "link.html"));
  EXPECT_EQ(readFile(dir / "real/page.html"), optimized(kPage));
  EXPECT_EQ(readFile(dir / "link.html.Vokra.Save"), kPage);
  EXPECT_EQ(namesIn(dir / "real"), std::vector<std::string>{"page.html"});
}

TEST_F(FileCommandsTest, TemporaryThatCannotBeOpenedStopsThePage) {
  struct Case {
    std::string_view name;
    void (*plant)(const TempDir& dir);
  };
  const Case cases[] = {
      // A planted link must not make us write to the file it points at.
      {"link to another file",
       [](const TempDir& d) {
         writeFile(d / "victim.txt", "precious");
         fs::create_symlink(d / "victim.txt", d / "page.html.Vokra.Temporary");
       }},
      {"dangling link",
       [](const TempDir& d) {
         fs::create_symlink(d / "victim.txt", d / "page.html.Vokra.Temporary");
       }},
      {"directory",
       [](const TempDir& d) {
         fs::create_directory(d / "page.html.Vokra.Temporary");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tree;
    writeFile(tree / "page.html", kPage);
    c.plant(tree);
    const std::vector<std::string> before = namesIn(tree.path());
    const std::optional<std::string> victim = readFile(tree / "victim.txt");
    RunResult run = runVokra({"page.html", "-b"}, tree.path());
    EXPECT_EQ(run.out,
              std::string(kBanner) +
                  failedPassLines("page.html", "Cannot open output file."));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(tree / "page.html"), kPage);
    EXPECT_EQ(readFile(tree / "victim.txt"), victim);
    EXPECT_EQ(namesIn(tree.path()), before);
  }
}

TEST_F(FileCommandsTest, UnreadablePageStopsOnlyThatPage) {
  if (runningAsRoot()) GTEST_SKIP() << "root reads every file";
  writeFile(dir / "site/a.html", kPage);
  writeFile(dir / "site/b.html", kPage);
  fs::permissions(dir / "site/a.html", fs::perms::none);
  expectRun({"site"},
            failedPassLines("site/a.html", "Cannot open input file.") +
                optimizeLines("site/b.html", kPage, optimized(kPage)) +
                "\nTotal saved: " +
                std::to_string(kPage.size() - optimized(kPage).size()) +
                " bytes.\n");
  EXPECT_FALSE(present(dir / "site/a.html.Vokra.Temporary"));
}

}  // namespace
