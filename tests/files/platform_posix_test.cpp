// The POSIX file services on real temporary trees: atomic copies, backups that
// are never overwritten, links, permissions and listings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "files/platform.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;
using vokra::EntryKind;
using vokra::Links;

// Exercises the POSIX file services directly against real files, one fresh temporary tree per
// test. A test builds files, links, modes or FIFOs, calls the platform object, then judges the
// outcome by what is on disk: content, mode bits and, in many tests, the exact list of names,
// which also exposes temporary files left behind. Calls that take a Links argument are tried with
// following and with refusing links, because the two must differ on links and agree on plain
// files. GoogleTest builds this fixture anew for each test, so no test depends on another.
class PosixPlatformTest : public ::testing::Test {
 protected:
  vokra::PosixPlatform files;
  TempDir dir;
};

// The test isn't skipped for root, who passes access checks on a 0444 file, so readOnly has to be
// told from the mode bits and not from whether this process could write.
TEST_F(PosixPlatformTest, QueryTellsExistenceDirectoriesAndReadOnly) {
  writeFile(dir / "page.html", "x");
  writeFile(dir / "locked.html", "x");
  fs::permissions(dir / "locked.html", static_cast<fs::perms>(0444));
  fs::create_symlink(dir / "page.html", dir / "link.html");
  fs::create_symlink(dir.path(), dir / "link-to-dir");
  // Followed, a link whose target is missing counts as not existing, just like a name that isn't
  // there at all.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  struct Case {
    std::string_view name;
    bool exists, isDirectory, readOnly;
  };
  const Case cases[] = {
      {"page.html", true, false, false}, {"locked.html", true, false, true},
      {"link.html", true, false, false}, {"link-to-dir", true, true, false},
      {"dangling", false, false, false}, {"missing", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vokra::PathInfo info = files.query(dir / c.name, Links::Follow);
    EXPECT_EQ(info.exists, c.exists);
    EXPECT_EQ(info.isDirectory, c.isDirectory);
    EXPECT_EQ(info.readOnly, c.readOnly);
  }
  EXPECT_TRUE(files.query(dir.path(), Links::Follow).isDirectory);
}

// A backup may be the page's own file under a second name; whatever the
// page is, the backup must keep the text and mode the page had, once the
// page is replaced or its other name is written into.
TEST_F(PosixPlatformTest, CopyNewKeepsTheTextWhenThePageChangesAfterwards) {
  struct Case {
    std::string_view name;
    unsigned mode;
    bool secondName;
  };
  // Only the 0640 page with one name may share its file with the backup. A page with a second name
  // can still be written through that name, and a read-only page gets its mode changed before it
  // is replaced; either would alter a shared backup, so both need a real copy.
  const Case cases[] = {
      {"a writable page with one name", 0640, false},
      {"a page with a second name", 0644, true},
      {"a read-only page", 0444, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here;
    writeFile(here / "page.html", "old text");
    writeFile(here / "source", "new text");
    fs::permissions(here / "page.html", static_cast<fs::perms>(c.mode));
    if (c.secondName) fs::create_hard_link(here / "page.html", here / "other");
    // One writable name: the page's file itself becomes the backup.
    ASSERT_EQ(files.copyNew(here / "page.html", here / "page.html.Vokra.Save",
                            Links::Refuse),
              c.mode == 0640 ? vokra::NewCopy::Linked : vokra::NewCopy::Copied);
    // This write goes into the page's own file through its other name. A backup that was merely
    // one more hard link would now read "written in place" instead of "old text".
    if (c.secondName) {
      fs::permissions(here / "other", static_cast<fs::perms>(0644));
      writeFile(here / "other", "written in place");
    }
    // makeWritable runs in each case, but its result counts only where the owner's write bit is
    // missing: 0444 & 0200 is 0, so it must succeed there, while 0640 and 0644 have the bit
    // already.
    ASSERT_TRUE(files.makeWritable(here / "page.html", Links::Refuse) ||
                (c.mode & 0200) != 0);
    // The replacement must put a new file at the page's name. Writing into the old one would
    // change the linked backup of the 0640 case along with the page.
    ASSERT_TRUE(files.copyReplacing(here / "source", here / "page.html",
                                    Links::Refuse));
    EXPECT_EQ(readFile(here / "page.html"), "new text");
    EXPECT_EQ(readFile(here / "page.html.Vokra.Save"), "old text");
    // For the 0444 page this also shows that making the page writable did not reach the backup.
    EXPECT_EQ(modeOf(here / "page.html.Vokra.Save"), c.mode);
  }
}

TEST_F(PosixPlatformTest, CopyReplacingKeepsTheDestinationsPermissions) {
  writeFile(dir / "source", "new text");
  writeFile(dir / "page.html", "old");
  fs::permissions(dir / "source", static_cast<fs::perms>(0644));
  fs::permissions(dir / "page.html", static_cast<fs::perms>(0600));
  // The two modes differ, so the 0600 expected below can come only from the old destination and
  // not from the source's 0644.
  ASSERT_TRUE(
      files.copyReplacing(dir / "source", dir / "page.html", Links::Follow));
  EXPECT_EQ(readFile(dir / "page.html"), "new text");
  EXPECT_EQ(modeOf(dir / "page.html"), 0600u);
  // A new destination takes the source's permissions.
  fs::permissions(dir / "source", static_cast<fs::perms>(0640));
  ASSERT_TRUE(
      files.copyReplacing(dir / "source", dir / "fresh.html", Links::Follow));
  EXPECT_EQ(modeOf(dir / "fresh.html"), 0640u);
  EXPECT_EQ(readFile(dir / "source"), "new text");
  // The exact list proves that neither copy left a temporary file beside its destination.
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"fresh.html", "page.html", "source"}));
}

TEST_F(PosixPlatformTest, CopyReplacingKeepsTheDestinationsOwner) {
  if (!runningAsRoot()) GTEST_SKIP() << "changing owners needs root";
  writeFile(dir / "source", "new");
  writeFile(dir / "page.html", "old");
  // Run by root, a newly created file would normally belong to user 0, so these ids survive only
  // if the replacement carries them over from the old page.
  ASSERT_EQ(::chown((dir / "page.html").c_str(), 4321, 8765), 0);
  ASSERT_TRUE(
      files.copyReplacing(dir / "source", dir / "page.html", Links::Follow));
  struct stat info;
  ASSERT_EQ(::stat((dir / "page.html").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 8765u);
}

TEST_F(PosixPlatformTest, CopyReplacingThroughALinkRewritesItsTarget) {
  writeFile(dir / "source", "new");
  writeFile(dir / "real/page.html", "old");
  // The target is relative, so it has to be resolved against the directory holding the link, not
  // against the current directory of the test.
  fs::create_symlink("real/page.html", dir / "link.html");
  ASSERT_TRUE(
      files.copyReplacing(dir / "source", dir / "link.html", Links::Follow));
  // Renaming a new file onto the link's own name would give the right text too, but would turn the
  // link into a plain file and leave the real page old.
  EXPECT_TRUE(fs::is_symlink(dir / "link.html"));
  EXPECT_EQ(readFile(dir / "real/page.html"), "new");
  EXPECT_EQ(namesIn(dir / "real"), std::vector<std::string>{"page.html"});
}

TEST_F(PosixPlatformTest, FailedCopiesLeaveTheDestinationAndNoLeftovers) {
  // Reading a directory fails after it was opened: a copy failing halfway.
  fs::create_directory(dir / "unreadable");
  writeFile(dir / "page.html", "old");
  writeFile(dir / "source", "text");
  struct Case {
    std::string_view name;
    bool copied;
    std::string source, destination;
  };
  // All cases share one directory, so each must leave it exactly as it found it for the next one
  // to pass.
  const Case cases[] = {
      {"replacing, read fails", false, dir / "unreadable", dir / "page.html"},
      {"new, read fails", false, dir / "unreadable", dir / "backup"},
      {"replacing, missing source", false, dir / "missing", dir / "page.html"},
      {"replacing a directory", false, dir / "source", dir / "unreadable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start of the case's name selects the call: names beginning with "new" go to copyNew, the
    // others to copyReplacing.
    bool copied =
        c.name.starts_with("new")
            ? files.copyNew(c.source, c.destination, Links::Follow) !=
                  vokra::NewCopy::Failed
            : files.copyReplacing(c.source, c.destination, Links::Follow);
    EXPECT_EQ(copied, c.copied);
    EXPECT_EQ(readFile(dir / "page.html"), "old");
    // Neither a half-written "backup" nor a temporary file may remain after a failure.
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"page.html", "source", "unreadable"}));
  }
}

TEST_F(PosixPlatformTest, CopyNewNeverReplacesAnything) {
  writeFile(dir / "page.html", "page");
  fs::permissions(dir / "page.html", static_cast<fs::perms>(0640));
  writeFile(dir / "existing", "first backup");
  writeFile(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  // Three ways a name can be taken: by a file, by a link to a file, and by a link to nothing. The
  // last is the subtle one, since creating a file through it would make "nowhere" appear.
  for (std::string_view name : {"existing", "link", "dangling"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files.copyNew(dir / "page.html", dir / name, Links::Follow),
              vokra::NewCopy::Failed);
  }
  EXPECT_EQ(readFile(dir / "existing"), "first backup");
  EXPECT_EQ(readFile(dir / "victim"), "precious");
  EXPECT_FALSE(present(dir / "nowhere"));
  // The same page copies well to a free name, so the failures above were due to the destinations
  // and not to the source.
  ASSERT_NE(files.copyNew(dir / "page.html", dir / "backup", Links::Follow),
            vokra::NewCopy::Failed);
  EXPECT_EQ(readFile(dir / "backup"), "page");
  EXPECT_EQ(modeOf(dir / "backup"), 0640u);
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"backup", "dangling", "existing", "link",
                                      "page.html", "victim"}));
}

TEST_F(PosixPlatformTest, MakeWritableAndRemove) {
  writeFile(dir / "page.html", "x");
  fs::permissions(dir / "page.html", static_cast<fs::perms>(0404));
  ASSERT_TRUE(files.makeWritable(dir / "page.html", Links::Follow));
  // Only the owner's write bit is added: 0404 | 0200 is 0604. Group and others gain nothing.
  EXPECT_EQ(modeOf(dir / "page.html"), 0604u);
  EXPECT_TRUE(files.removeFile(dir / "page.html"));
  EXPECT_FALSE(present(dir / "page.html"));
  // Removing a name that is already gone reports failure, and so does removing a directory, which
  // must stay.
  EXPECT_FALSE(files.removeFile(dir / "page.html"));
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(files.removeFile(dir / "folder"));
  EXPECT_TRUE(present(dir / "folder"));
}

TEST_F(PosixPlatformTest, ProbeSizeGivesBytesOrMinusOne) {
  writeFile(dir / "page.html", std::string(70000, 'x'));
  writeFile(dir / "empty.html", "");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(files.probeSize(dir / "page.html", Links::Follow), 70000);
  // An empty file gives 0 and a missing one -1, so callers must not take 0 for an error.
  EXPECT_EQ(files.probeSize(dir / "empty.html", Links::Follow), 0);
  EXPECT_EQ(files.probeSize(dir / "missing", Links::Follow), -1);
  // Must not wait for a writer.
  EXPECT_EQ(files.probeSize(dir / "fifo", Links::Follow), 0);
}

TEST_F(PosixPlatformTest, ListingIsInByteOrderWithKindsOfTheEntriesThemselves) {
  // Made in an order that no listing would give by chance.
  writeFile(dir / "b.html", "");
  writeFile(dir / "\xc3\xa9t\xc3\xa9.html", "");
  writeFile(dir / "a.html", "");
  writeFile(dir / ".hidden", "");
  writeFile(dir / "B.html", "");
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "sub", dir / "link-to-dir");
  fs::create_symlink(dir / "a.html", dir / "link.html");
  ASSERT_EQ(::mkfifo((dir / "fifo.html").c_str(), 0644), 0);
  // The vector starts with an unrelated entry to show that a listing replaces what the caller
  // passed in instead of appending to it.
  std::vector<vokra::DirectoryEntry> entries = {{"stale", EntryKind::Other}};
  ASSERT_TRUE(files.listDirectory(dir.path(), entries));
  struct Expected {
    std::string_view name;
    EntryKind kind;
  };
  // Names compare as unsigned bytes: "B" (0x42) comes before "a" (0x61), "link-to-dir" before
  // "link.html" because "-" is 0x2d and "." is 0x2e, and the name starting with 0xc3 comes last.
  // Compared as signed chars, that one would come first. Both links are of kind Other, whatever
  // they point to.
  const std::vector<Expected> expected = {
      {".hidden", EntryKind::RegularFile},
      {"B.html", EntryKind::RegularFile},
      {"a.html", EntryKind::RegularFile},
      {"b.html", EntryKind::RegularFile},
      {"fifo.html", EntryKind::Other},
      {"link-to-dir", EntryKind::Other},
      {"link.html", EntryKind::Other},
      {"sub", EntryKind::Directory},
      {"\xc3\xa9t\xc3\xa9.html", EntryKind::RegularFile},
  };
  // This has to stop the test on a mismatch, since the loop below indexes both vectors by the same
  // number.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].kind, expected[i].kind);
  }
  EXPECT_FALSE(files.listDirectory(dir / "missing", entries));
  EXPECT_FALSE(files.listDirectory(dir / "b.html", entries));
  // An empty directory is a success with no entries, unlike the two failures before it.
  ASSERT_TRUE(files.listDirectory(dir / "sub", entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(PosixPlatformTest, OutputIsCreatedOrTruncatedAndInputReadsBack) {
  // The old content is 25 bytes and the new one 5, so without truncation 20 old bytes would follow
  // "fresh".
  writeFile(dir / "out", "a much longer old content");
  for (std::string_view name : {"out", "new"}) {
    SCOPED_TRACE(name);
    auto output = files.openOutput(dir / name);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->write("fresh"));
    EXPECT_TRUE(output->close());
    EXPECT_EQ(readFile(dir / name), "fresh");
    auto input = files.openInput(dir / name, Links::Follow);
    ASSERT_TRUE(input);
    char buffer[16];
    // A read gives the bytes available, here 5 of the 16 asked for, and then 0 at the end of the
    // file.
    EXPECT_EQ(input->read(buffer, sizeof buffer), 5);
    EXPECT_EQ(input->read(buffer, sizeof buffer), 0);
  }
  EXPECT_FALSE(files.openInput(dir / "missing", Links::Follow));
}

TEST_F(PosixPlatformTest, OutputThroughALinkIsRefusedAndTheTargetKept) {
  writeFile(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", dir / "out");
  // openOutput takes no Links argument: it refuses a link at the final name in any case, and must
  // do so before anything truncates the target.
  EXPECT_FALSE(files.openOutput(dir / "out"));
  EXPECT_EQ(readFile(dir / "victim"), "precious");
  // Nobody reads from this FIFO, so a plain blocking open for writing would hang the test here
  // instead of failing.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  EXPECT_FALSE(files.openOutput(dir / "fifo"));
}

TEST_F(PosixPlatformTest, RefusingLinksNoCallReachesWhatALinkLeadsTo) {
  writeFile(dir / "victim", "precious");
  // With mode 0444, a permission change that slipped through the link would show as a different
  // mode on the victim.
  fs::permissions(dir / "victim", static_cast<fs::perms>(0444));
  fs::create_symlink(dir / "victim", dir / "link");
  writeFile(dir / "page.html", "old");
  writeFile(dir / "source", "new");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  struct Case {
    std::string_view name;
    std::function<bool()> call;  // each must fail
  };
  // Each call is reduced to "did it succeed", whether it reports by a bool, a size, a pointer or a
  // NewCopy value. The two copies over page.html pass Links::Follow on purpose: that allows a link
  // as the destination, and a link or FIFO as the source must be refused all the same.
  const Case cases[] = {
      {"make a link writable",
       [&] { return files.makeWritable(dir / "link", Links::Refuse); }},
      {"make a FIFO writable",
       [&] { return files.makeWritable(dir / "fifo", Links::Refuse); }},
      {"probe a link",
       [&] { return files.probeSize(dir / "link", Links::Refuse) >= 0; }},
      {"open a link",
       [&] { return files.openInput(dir / "link", Links::Refuse) != nullptr; }},
      // Would wait for a writer if it were opened for reading as it is.
      {"open a FIFO",
       [&] { return files.openInput(dir / "fifo", Links::Refuse) != nullptr; }},
      {"replace a link",
       [&] {
         return files.copyReplacing(dir / "source", dir / "link",
                                    Links::Refuse);
       }},
      {"replace a FIFO",
       [&] {
         return files.copyReplacing(dir / "source", dir / "fifo",
                                    Links::Refuse);
       }},
      // A copy's source is a sidecar file, never read through a link.
      {"copy from a link over a page",
       [&] {
         return files.copyReplacing(dir / "link", dir / "page.html",
                                    Links::Follow);
       }},
      {"copy from a FIFO over a page",
       [&] {
         return files.copyReplacing(dir / "fifo", dir / "page.html",
                                    Links::Follow);
       }},
      {"back up a link",
       [&] {
         return files.copyNew(dir / "link", dir / "backup", Links::Refuse) !=
                vokra::NewCopy::Failed;
       }},
  };
  // The whole tree is checked after each call, because a call may report failure and still have
  // changed the victim, replaced the link or left a file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(readFile(dir / "victim"), "precious");
    EXPECT_EQ(modeOf(dir / "victim"), 0444u);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(readFile(dir / "page.html"), "old");
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"fifo", "link", "page.html", "source",
                                        "victim"}));
  }
  // The link is described itself: there, but neither a directory nor
  // read-only, so nobody tries to make it writable.
  vokra::PathInfo info = files.query(dir / "link", Links::Refuse);
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.isDirectory);
  EXPECT_FALSE(info.readOnly);
  // Followed, the same link reports its target's 0444 mode, so the answer above comes from the
  // Links argument alone.
  EXPECT_TRUE(files.query(dir / "link", Links::Follow).readOnly);
}

// The counterpart of the test before: refusing links must not cost plain files and directories
// anything.
TEST_F(PosixPlatformTest, RefusingLinksPlainFilesAreHandledAsEver) {
  writeFile(dir / "page.html", "old");
  writeFile(dir / "source", "new text");
  fs::permissions(dir / "page.html", static_cast<fs::perms>(0404));
  fs::create_directory(dir / "sub");
  EXPECT_TRUE(files.query(dir / "page.html", Links::Refuse).readOnly);
  EXPECT_TRUE(files.query(dir / "sub", Links::Refuse).isDirectory);
  EXPECT_EQ(files.probeSize(dir / "page.html", Links::Refuse), 3);
  auto input = files.openInput(dir / "page.html", Links::Refuse);
  ASSERT_TRUE(input);
  char buffer[16];
  EXPECT_EQ(input->read(buffer, sizeof buffer), 3);
  // A directory opens, and its read reports the error.
  auto folder = files.openInput(dir / "sub", Links::Refuse);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->read(buffer, sizeof buffer), -1);
  // Either a linked or a copied backup is accepted here; what matters is that it holds the old
  // text.
  ASSERT_NE(files.copyNew(dir / "page.html", dir / "backup", Links::Refuse),
            vokra::NewCopy::Failed);
  EXPECT_EQ(readFile(dir / "backup"), "old");
  ASSERT_TRUE(files.makeWritable(dir / "page.html", Links::Refuse));
  EXPECT_EQ(modeOf(dir / "page.html"), 0604u);
  ASSERT_TRUE(
      files.copyReplacing(dir / "source", dir / "page.html", Links::Refuse));
  EXPECT_EQ(readFile(dir / "page.html"), "new text");
  // The replacement keeps the 0604 that makeWritable set, not the original 0404 or the source's
  // mode.
  EXPECT_EQ(modeOf(dir / "page.html"), 0604u);
}

}  // namespace
