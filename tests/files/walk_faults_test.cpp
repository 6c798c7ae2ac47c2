// A tree that changes or refuses us during a run: pages deleted, replaced or
// rewritten after their directory was listed, pages and directories we may
// not read, and names that are awkward to print. Each page prints its own
// message, the run goes on, and nothing outside the tree is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/directory_walk.h"
#include "files/settings.h"
#include "support/failing_platform.h"
#include "support/test_support.h"

namespace {

using vokra::Command;
using namespace vokra_test;

// Two pages, a.html (the one changed behind the walk) and b.html, and beside
// the tree a read-only file that a link swapped in could lead to.
struct TwoPageTree {
  TwoPageTree() {
    writeFile(changed, kPage);
    writeFile(next, kPage);
    writeFile(outside, kSmallPage);
    fs::permissions(outside, static_cast<fs::perms>(0444));
  }
  TempDir dir;
  const std::string site = dir / "site";
  const std::string changed = site + "/a.html";
  const std::string next = site + "/b.html";
  const std::string outside = dir / "outside.html";
};

TEST(ChangedBehindTheWalk, EachPageSaysWhatHappenedAndTheWalkGoesOn) {
  struct Case {
    std::string_view name;
    std::function<void(const std::string& page, const std::string& outside)>
        change;
    std::string_view error;  // empty: the page is optimized as it now is
  };
  const Case cases[] = {
      {"deleted",
       [](const std::string& page, const std::string&) { fs::remove(page); },
       "Cannot open input file."},
      {"replaced by a directory",
       [](const std::string& page, const std::string&) {
         fs::remove(page);
         fs::create_directory(page);
       },
       "Cannot read input file."},
      {"rewritten",
       [](const std::string& page, const std::string&) {
         writeFile(page, kSmallPage);
       },
       ""},
      // Another process swaps the page for a link to a read-only file
      // outside the tree, which must be neither read nor made writable.
      {"replaced by a link out of the tree",
       [](const std::string& page, const std::string& outside) {
         fs::remove(page);
         fs::create_symlink(outside, page);
       },
       "Cannot open input file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoPageTree tree;
    const std::string &site = tree.site, &changed = tree.changed,
                      &next = tree.next, &outside = tree.outside;
    FailingPlatform platform;
    platform.afterListing = [&](const std::string&) {
      c.change(changed, outside);
    };
    vokra::ScopedPlatform scoped(platform);
    vokra::selectedCommand = Command::OptimizeWithBackup;
    vokra::totalSaved = 0;
    std::string printed = captureStdout([&] { vokra::walkDirectory(site); });
    vokra::selectedCommand = Command::Optimize;
    const std::string nextLines =
        optimizeLines(next, kPage, optimized(kPage), Backup::Made);
    if (c.error.empty()) {
      EXPECT_EQ(printed, optimizeLines(changed, kSmallPage,
                                       optimized(kSmallPage), Backup::Made) +
                             nextLines);
      EXPECT_EQ(readFile(changed), optimized(kSmallPage));
      EXPECT_EQ(readFile(changed + ".Vokra.Save"), kSmallPage);
    } else {
      EXPECT_EQ(printed, failedPassLines(changed, c.error) + nextLines);
      EXPECT_FALSE(present(changed + ".Vokra.Save"));
      EXPECT_FALSE(present(changed + ".Vokra.Temporary"));
    }
    EXPECT_EQ(readFile(next), optimized(kPage));
    EXPECT_EQ(readFile(outside), kSmallPage);
    EXPECT_EQ(modeOf(outside), 0444u);
  }
}

TEST(ChangedBehindTheWalk, PageSwappedForALinkAtALaterStepIsNeverFollowed) {
  // The swap comes after the listing or after the pass has written the
  // temporary file, so each step that touches the page meets the link: the
  // read-only test and make-writable, the backup's source and the
  // replacement's destination.
  struct Case {
    std::string_view name;
    Command command;
    bool afterPass;  // else right after the listing
    std::string (*changedLines)(const std::string& page);
    std::string (*nextLines)(const std::string& page);
  };
  const Case cases[] = {
      {"optimize, swapped after the pass", Command::Optimize, true,
       [](const std::string& page) {
         return optimizeLines(page, kPage, optimized(kPage), Backup::None,
                              /*replaced=*/false);
       },
       [](const std::string& page) {
         return optimizeLines(page, kPage, optimized(kPage));
       }},
      {"optimize with backup, swapped after the pass",
       Command::OptimizeWithBackup, true,
       [](const std::string& page) {
         return "Optimizing to file: " + page +
                ".Vokra.Temporary ... Done.\nCreating backup file: " + page +
                ".Vokra.Save ... Failed.\nCleanup ... Done.\n";
       },
       [](const std::string& page) {
         return optimizeLines(page, kPage, optimized(kPage), Backup::Made);
       }},
      {"restore", Command::Restore, false,
       [](const std::string& page) {
         return "Restoring original file: " + page + " ... Failed.\n";
       },
       [](const std::string& page) {
         return "Restoring original file: " + page + " ... Done.\n";
       }},
      {"move the backup back", Command::MoveBackup, false,
       [](const std::string& page) {
         return "Moving backup to original location: " + page +
                ".Vokra.Save ... Failed.\n";
       },
       [](const std::string& page) {
         return "Moving backup to original location: " + page +
                ".Vokra.Save ... Done.\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoPageTree tree;
    const TempDir& dir = tree.dir;
    const std::string &site = tree.site, &changed = tree.changed,
                      &next = tree.next, &outside = tree.outside;
    const bool restoring =
        c.command == Command::Restore || c.command == Command::MoveBackup;
    if (restoring) {
      writeFile(changed + ".Vokra.Save", kPage);
      writeFile(next + ".Vokra.Save", kPage);
    }
    auto swap = [&] {
      fs::remove(changed);
      fs::create_symlink(outside, changed);
    };
    FailingPlatform platform;
    if (c.afterPass) {
      platform.afterOutputClosed = [&](const std::string& output) {
        if (output == changed + ".Vokra.Temporary") swap();
      };
    } else {
      platform.afterListing = [&](const std::string&) { swap(); };
    }
    vokra::ScopedPlatform scoped(platform);
    vokra::selectedCommand = c.command;
    vokra::totalSaved = 0;
    std::string printed = captureStdout([&] { vokra::walkDirectory(site); });
    vokra::selectedCommand = Command::Optimize;
    EXPECT_EQ(printed, c.changedLines(changed) + c.nextLines(next));
    EXPECT_EQ(readFile(outside), kSmallPage);
    EXPECT_EQ(modeOf(outside), 0444u);
    EXPECT_TRUE(fs::is_symlink(changed));
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"outside.html", "site"}));
    if (restoring) {
      EXPECT_EQ(readFile(changed + ".Vokra.Save"), kPage);
      EXPECT_EQ(readFile(next), kPage);
    } else {
      // No temporary file is left, and no backup of what the link leads to.
      std::vector<std::string> names = {"a.html", "b.html"};
      if (c.command == Command::OptimizeWithBackup) {
        names.push_back("b.html.Vokra.Save");
      }
      EXPECT_EQ(namesIn(site), names);
      EXPECT_EQ(readFile(next), optimized(kPage));
    }
  }
}

TEST(AwkwardNames, AreWalkedAndPrintedAsTheyAre) {
  TempDir dir;
  // In byte order, which is the walk's.
  const std::vector<std::string> names = {
      "100%s%n%d%%.html", "a page.html", "line\nbreak.html",
      "\xc3\xa9t\xc3\xa9.html", "\xff\xfe.html"};
  for (const std::string& name : names)
    writeFile(dir / ("site/" + name), kPage);
  const std::string after = optimized(kPage);
  std::string expected(kBanner);
  for (const std::string& name : names) {
    expected += optimizeLines("site/" + name, kPage, after, Backup::Made);
  }
  expected += "\nTotal saved: " +
              std::to_string(names.size() * (kPage.size() - after.size())) +
              " bytes.\n";
  RunResult run = runVokra({"site", "-b"}, dir.path());
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.status, 1);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readFile(dir / ("site/" + name)), after);
    EXPECT_EQ(readFile(dir / ("site/" + name + ".Vokra.Save")), kPage);
  }
  expected = kBanner;
  for (const std::string& name : names) {
    expected += "Moving backup to original location: site/" + name +
                ".Vokra.Save ... Done.\n";
  }
  run = runVokra({"site", "-m"}, dir.path());
  EXPECT_EQ(run.out, expected);
  for (const std::string& name : names) {
    EXPECT_EQ(readFile(dir / ("site/" + name)), kPage);
  }
  EXPECT_EQ(namesIn(dir / "site").size(), names.size());
}

// Gives the whole tree under `path` to `user`, so that a run as that user
// meets only the permissions a test sets.
void giveTree(const std::string& path, uid_t user, gid_t group) {
  ASSERT_EQ(::lchown(path.c_str(), user, group), 0);
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user, group), 0);
  }
}

TEST(Unreadable, PagesAndDirectoriesAreReportedAndNothingOutsideIsTouched) {
  // Root reads everything, so as root the run is made as "nobody".
  std::optional<std::pair<uid_t, gid_t>> user;
  if (runningAsRoot()) {
    user = nobodyUser();
    if (!user) GTEST_SKIP() << "running as root and there is no user nobody";
  }
  TempDir dir;
  writeFile(dir / "site/a.html", kPage);
  writeFile(dir / "site/b.html", kPage);
  writeFile(dir / "site/locked/c.html", kPage);
  writeFile(dir / "site/open/d.html", kPage);
  writeFile(dir / "outside/victim.html", kPage);
  fs::create_symlink("../outside/victim.html", dir / "site/link.html");
  fs::create_symlink("../outside", dir / "site/outside");
  fs::permissions(dir / "outside/victim.html", static_cast<fs::perms>(0444));
  if (user) {
    ASSERT_NO_FATAL_FAILURE(giveTree(dir.path(), user->first, user->second));
  }
  fs::permissions(dir / "site/a.html", fs::perms::none);
  fs::permissions(dir / "site/locked", fs::perms::none);
  RunResult run = runVokra({"site", "-b"}, dir.path(), user);
  if (run.status == 126) GTEST_SKIP() << "the test directory is out of reach";
  const std::string after = optimized(kPage);
  EXPECT_EQ(run.out,
            std::string(kBanner) +
                failedPassLines("site/a.html", "Cannot open input file.") +
                optimizeLines("site/b.html", kPage, after, Backup::Made) +
                "ERROR: Unknown error during directory browsing.\n\n" +
                optimizeLines("site/open/d.html", kPage, after, Backup::Made) +
                "\nTotal saved: " +
                std::to_string(2 * (kPage.size() - after.size())) +
                " bytes.\n");
  EXPECT_EQ(run.status, 1);
  fs::permissions(dir / "site/a.html", fs::perms::owner_read);
  fs::permissions(dir / "site/locked", fs::perms::owner_all);
  EXPECT_EQ(readFile(dir / "site/a.html"), kPage);
  EXPECT_EQ(readFile(dir / "site/locked/c.html"), kPage);
  EXPECT_FALSE(present(dir / "site/a.html.Vokra.Temporary"));
  // The links stay links and what they lead to is as it was.
  EXPECT_TRUE(fs::is_symlink(dir / "site/link.html"));
  EXPECT_EQ(readFile(dir / "outside/victim.html"), kPage);
  EXPECT_EQ(modeOf(dir / "outside/victim.html"), 0444u);
  EXPECT_EQ(namesIn(dir / "outside"), std::vector<std::string>{"victim.html"});
}

}  // namespace
