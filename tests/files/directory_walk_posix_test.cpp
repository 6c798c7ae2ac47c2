// The directory walk on a real POSIX tree: byte order of the names, links,
// a FIFO and sidecar files, and a subdirectory that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/test_support.h"

namespace {

using namespace vokra_test;

// The names cover each reason to leave an entry out. C.HTM fails because the page test wants lower
// case, and page.html.Vokra.Save because of its ending. dir.html has a page's name but is a
// directory, so the walk goes into it.
TEST(WalkDirectory, VisitsPagesInByteOrderAndFollowsNoLinks) {
  TempDir dir;
  // Created out of order, so only sorting gives the order below.
  for (std::string_view name :
       {"b.html", "sub/z.htm", "C.HTM", "a.html", "notes.txt", ".htm", "A.html",
        "c.htm", "dir.html/in.htm", "page.html.Vokra.Save"}) {
    writeFile(dir / ("tree/" + std::string(name)), kSmallPage);
  }
  // Following sub/loop would lead back to tree without end, and following outside would reach
  // away.html beyond the tree.
  fs::create_symlink("a.html", dir / "tree/link.html");
  fs::create_symlink("..", dir / "tree/sub/loop");
  fs::create_symlink(dir / "outside", dir / "tree/outside");
  writeFile(dir / "outside/away.html", kSmallPage);
  // The name passes the page test, so only the file type can keep the FIFO out.
  ASSERT_EQ(::mkfifo((dir / "tree/pipe.html").c_str(), 0644), 0);

  // With no backups present, -r prints one skip line per page and changes nothing, which makes the
  // output a record of the visits.
  RunResult run = runVokra({"tree", "-r"}, dir.path());
  std::string expected(kBanner);
  for (std::string_view page : {".htm", "A.html", "a.html", "b.html", "c.htm",
                                "dir.html/in.htm", "sub/z.htm"}) {
    expected += "Restoring original file: tree/" + std::string(page) +
                " ... Skipping. Backup file does not exist.\n";
  }
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.status, 1);
}

TEST(WalkDirectory, UnreadableSubdirectoryIsReportedAndTheWalkGoesOn) {
  if (runningAsRoot()) GTEST_SKIP() << "root lists every directory";
  TempDir dir;
  writeFile(dir / "tree/a/page.html", kPage);
  writeFile(dir / "tree/b/page.html", kPage);
  writeFile(dir / "tree/c/page.html", kPage);
  // The error must stand where b's page would have been, between those of a and c.
  fs::permissions(dir / "tree/b", fs::perms::none);
  RunResult run = runVokra({"tree", "-d"}, dir.path());
  const std::string skip = " ... Skipping. Backup file does not exist.\n";
  EXPECT_EQ(run.out,
            std::string(kBanner) +
                "Removing backup file: tree/a/page.html.Vokra.Save" + skip +
                "ERROR: Unknown error during directory browsing.\n\n" +
                "Removing backup file: tree/c/page.html.Vokra.Save" + skip);
}

}  // namespace
