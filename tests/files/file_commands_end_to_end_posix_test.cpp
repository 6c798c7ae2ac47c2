// The file commands through the real binary on POSIX: permission bits,
// symbolic links, and pages or temporary names the run may not use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file_commands_fixture.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;

// A rename or a deletion needs the directory's permission, not the file's:
// read-only pages and backups are handled like any other, and no command
// gives a file a permission it did not have.
TEST_F(FileCommandsTest, ReadOnlyPagesAndBackupsKeepTheirModes) {
  writeFile(dir / "page.html", kPage);
  fs::permissions(dir / "page.html", static_cast<fs::perms>(0444));
  const std::string once = optimized(kPage);

  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, once, Backup::Made));
  EXPECT_EQ(readFile(dir / "page.html"), once);
  EXPECT_EQ(modeOf(dir / "page.html"), 0444u);
  EXPECT_EQ(modeOf(dir / "page.html.Vokra.Save"), 0444u);

  expectRun({"page.html", "-r"},
            "Restoring original file: page.html ... Done.\n");
  EXPECT_EQ(readFile(dir / "page.html"), kPage);
  EXPECT_EQ(modeOf(dir / "page.html"), 0444u);

  expectRun({"page.html", "-m"},
            "Moving backup to original location: page.html.Vokra.Save ... "
            "Done.\n");
  EXPECT_EQ(modeOf(dir / "page.html"), 0444u);
  EXPECT_FALSE(present(dir / "page.html.Vokra.Save"));

  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, once, Backup::Made));
  expectRun({"page.html", "-d"},
            "Removing backup file: page.html.Vokra.Save ... Done.\n");
  EXPECT_FALSE(present(dir / "page.html.Vokra.Save"));
  EXPECT_EQ(modeOf(dir / "page.html"), 0444u);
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

// A second run over its own output changes nothing: every page whose
// optimized text is its text keeps its file (number and modification time),
// the run says so and saves nothing. With -b it backs up and replaces as
// ever, and -l does not change that.
TEST_F(FileCommandsTest, SecondRunLeavesOptimizedPagesAlone) {
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    std::string name = "site/" + std::string(i % 2 ? "a/" : "") + "p" +
                       std::to_string(i) + ".html";
    writeFile(dir / name, "<p class=\"x\">  some   text  " +
                              std::to_string(i) + "</p>\n" +
                              std::string(kSmallPage));
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  ASSERT_EQ(runVokra({"site"}, dir.path()).status, 1);
  struct Kept {
    ino_t inode;
    struct timespec modified;
  };
  auto stampsOf = [&] {
    std::vector<Kept> kept;
    for (const std::string& name : names) {
      struct stat info;
      EXPECT_EQ(::stat((dir / name).c_str(), &info), 0);
      kept.push_back({info.st_ino, info.st_mtim});
    }
    return kept;
  };
  const std::vector<Kept> before = stampsOf();
  std::string expected;
  for (const std::string& name : names) {
    std::string text = *readFile(dir / name);
    ASSERT_EQ(optimized(text), text) << name << " is no fixed point";
    expected += unchangedLines(name);
  }
  expectRun({"site"}, expected);
  expectRun({names[0], "-l"},
            std::string(kLicence) + "\n" + unchangedLines(names[0]));
  const std::vector<Kept> after = stampsOf();
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(after[i].inode, before[i].inode);
    EXPECT_EQ(after[i].modified.tv_sec, before[i].modified.tv_sec);
    EXPECT_EQ(after[i].modified.tv_nsec, before[i].modified.tv_nsec);
  }
  EXPECT_EQ(namesIn(dir / "site/a"),
            (std::vector<std::string>{"p1.html", "p3.html", "p5.html"}));

  const std::string text = *readFile(dir / names[0]);
  expectRun({names[0], "-b"},
            optimizeLines(names[0], text, text, Backup::Made));
  struct stat info;
  ASSERT_EQ(::stat((dir / names[0]).c_str(), &info), 0);
  EXPECT_NE(info.st_ino, before[0].inode);
  EXPECT_EQ(readFile(dir / (names[0] + ".Vokra.Save")), text);
}

// -m puts a backup with no other name back by renaming it over the page (no
// copy, no room needed); the page keeps its own permissions. A backup with
// other names is copied (see SecondNameAtASidecar).
TEST_F(FileCommandsTest, MoveBackRenamesALoneBackupOverThePage) {
  writeFile(dir / "page.html", kPage);
  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, optimized(kPage), Backup::Made));
  fs::permissions(dir / "page.html", static_cast<fs::perms>(0640));
  struct stat backup;
  ASSERT_EQ(::stat((dir / "page.html.Vokra.Save").c_str(), &backup), 0);
  ASSERT_EQ(backup.st_nlink, 1u);
  expectRun({"page.html", "-m"},
            "Moving backup to original location: page.html.Vokra.Save ... "
            "Done.\n");
  struct stat page;
  ASSERT_EQ(::stat((dir / "page.html").c_str(), &page), 0);
  EXPECT_EQ(page.st_ino, backup.st_ino);
  EXPECT_EQ(modeOf(dir / "page.html"), 0640u);
  EXPECT_EQ(readFile(dir / "page.html"), kPage);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"page.html"});
}

}  // namespace
