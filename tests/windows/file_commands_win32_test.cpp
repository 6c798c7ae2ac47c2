// The file commands through the real vokra.exe on Windows: read-only pages
// and backups, hidden entries, the walk's listing order and backslash paths,
// and a temporary name the run may not use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_commands_fixture.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;

TEST_F(FileCommandsTest, ReadOnlyPagesAndBackupsAreMadeWritableFirst) {
  writeFile(dir / "page.html", kPage);
  setAttributes(dir / "page.html", FILE_ATTRIBUTE_READONLY);
  const std::string once = optimized(kPage);

  // The backup is a copy of the page as it was, read-only mark included;
  // the page itself was made writable (archive alone) before its
  // replacement.
  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, once, Backup::Made));
  EXPECT_EQ(readFile(dir / "page.html"), once);
  EXPECT_EQ(attributesOf(dir / "page.html"), DWORD{FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_NE(
      attributesOf(dir / "page.html.Vokra.Save") & FILE_ATTRIBUTE_READONLY, 0u);

  setAttributes(dir / "page.html", FILE_ATTRIBUTE_READONLY);
  expectRun({"page.html", "-r"},
            "Restoring original file: page.html ... Done.\n");
  EXPECT_EQ(readFile(dir / "page.html"), kPage);
  EXPECT_EQ(attributesOf(dir / "page.html") & FILE_ATTRIBUTE_READONLY, 0u);

  // The backup is read-only too, and must still be deleted after the move.
  setAttributes(dir / "page.html", FILE_ATTRIBUTE_READONLY);
  expectRun({"page.html", "-m"},
            "Moving backup to original location: page.html.Vokra.Save ... "
            "Done.\n");
  EXPECT_EQ(readFile(dir / "page.html"), kPage);
  EXPECT_FALSE(present(dir / "page.html.Vokra.Save"));

  expectRun({"page.html", "-b"},
            optimizeLines("page.html", kPage, once, Backup::Made));
  setAttributes(dir / "page.html.Vokra.Save",
                FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  expectRun({"page.html", "-d"},
            "Removing backup file: page.html.Vokra.Save ... Done.\n");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"page.html"});
}

TEST_F(FileCommandsTest, WalkTakesHiddenEntriesInTheListingsOrder) {
  for (std::string_view name :
       {"tree/b.html", "tree/sub/z.htm", "tree/C.HTM", "tree/a.htm",
        "tree/notes.txt", "tree/page.html.Vokra.Save"}) {
    writeFile(dir / name, kSmallPage);
  }
  setAttributes(dir / "tree/b.html", FILE_ATTRIBUTE_HIDDEN);
  setAttributes(dir / "tree/sub", FILE_ATTRIBUTE_DIRECTORY |
                                      FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM);
  // The file system's own order, a subdirectory walked where it comes.
  std::string expected;
  for (const auto& entry : fs::directory_iterator(dir / "tree")) {
    const std::string name = entry.path().filename().string();
    if (name == "sub") {
      expected += "Restoring original file: tree\\sub\\z.htm" + kSkip;
    } else if (name == "b.html" || name == "a.htm") {
      expected += "Restoring original file: tree\\" + name + kSkip;
    }
  }
  expectRun({"tree\\", "-r"}, expected);
}

TEST_F(FileCommandsTest, TemporaryThatCannotBeOpenedStopsThePage) {
  struct Case {
    std::string_view name;
    void (*plant)(const TempDir& dir);
  };
  const Case cases[] = {
      {"directory",
       [](const TempDir& d) {
         fs::create_directory(d / "page.html.Vokra.Temporary");
       }},
      {"read-only file",
       [](const TempDir& d) {
         writeFile(d / "page.html.Vokra.Temporary", "kept");
         setAttributes(d / "page.html.Vokra.Temporary",
                       FILE_ATTRIBUTE_READONLY);
       }},
  };
  const bool readOnlyEnforced = readOnlyIsEnforced();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Where the mark is not enforced the read-only row cannot fail.
    if (!readOnlyEnforced && c.name == "read-only file") continue;
    TempDir tree;
    writeFile(tree / "page.html", kPage);
    c.plant(tree);
    const std::vector<std::string> before = namesIn(tree.path());
    const auto planted = readFile(tree / "page.html.Vokra.Temporary");
    RunResult run = runVokra({"page.html", "-b"}, tree.path());
    EXPECT_EQ(run.out,
              std::string(kBanner) +
                  failedPassLines("page.html", "Cannot open output file."));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(tree / "page.html"), kPage);
    EXPECT_EQ(readFile(tree / "page.html.Vokra.Temporary"), planted);
    EXPECT_EQ(namesIn(tree.path()), before);
  }
}

}  // namespace
