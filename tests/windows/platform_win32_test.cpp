// The Win32 file layer on real directories: attributes, copies that keep or
// refuse what is there, listings in the file system's own order, and the
// backslash paths of the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/paths.h"
#include "files/platform.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;

TEST(Win32Paths, JoinWithABackslashAndTrimOneTrailingBackslash) {
  EXPECT_EQ(vokra::childPath("dir", "a.html"), "dir\\a.html");
  // The drive gets its separator too: without it, C:a.html would mean a file in that drive's
  // current directory, not in its root.
  EXPECT_EQ(vokra::childPath("C:", "a.html"), "C:\\a.html");
  struct Case {
    std::string_view argument, trimmed;
  };
  // The literals escape each backslash, so the third row passes dir with two trailing backslashes
  // and expects one of them to stay. A forward slash is kept, and a lone backslash trims to the
  // empty string.
  const Case cases[] = {
      {"dir", "dir"},
      {"dir\\", "dir"},
      {"dir\\\\", "dir\\"},
      {"dir/", "dir/"},
      {"C:\\", "C:"},
      {"\\", ""},
      {"\\\\host\\share\\", "\\\\host\\share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(vokra::trimDirectoryArgument(std::string(c.argument)), c.trimmed);
  }
}

TEST(Win32Platform, ReadOnlyIsTheAttributeAndWritableMeansArchiveAlone) {
  TempDir dir;
  vokra::Win32Platform platform;
  writeFile(dir / "page.html", kPage);
  // Hidden and system are set beside read-only because makeWritable must drop them as well. The
  // later check compares the whole attribute value with archive, so clearing the read-only bit
  // alone would fail it.
  setAttributes(dir / "page.html", FILE_ATTRIBUTE_READONLY |
                                       FILE_ATTRIBUTE_HIDDEN |
                                       FILE_ATTRIBUTE_SYSTEM);
  vokra::PathInfo info =
      platform.query(dir / "page.html", vokra::Links::Follow);
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.isDirectory);
  EXPECT_TRUE(info.readOnly);
  EXPECT_TRUE(platform.makeWritable(dir / "page.html", vokra::Links::Follow));
  EXPECT_EQ(attributesOf(dir / "page.html"), DWORD{FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_FALSE(
      platform.query(dir / "page.html", vokra::Links::Follow).readOnly);

  info = platform.query(dir.path(), vokra::Links::Follow);
  EXPECT_TRUE(info.exists && info.isDirectory);
  // A missing path is reported through exists in the result, a case the caller has to check for
  // itself.
  EXPECT_FALSE(
      platform.query(dir / "missing.html", vokra::Links::Follow).exists);
}

TEST(Win32Platform, CopyReplacingKeepsTheDestinationsAttributes) {
  TempDir dir;
  vokra::Win32Platform platform;
  writeFile(dir / "backup", kPage);
  writeFile(dir / "page.html", "optimized");
  // A read-only source must not make the replaced page read-only.
  setAttributes(dir / "backup", FILE_ATTRIBUTE_READONLY);
  // Hidden marks the destination and read-only the source, so the masked comparison below shows at
  // once that the page kept its own attribute and did not take the backup's. The mask leaves out
  // bits such as archive, which a write may set.
  setAttributes(dir / "page.html", FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(platform.copyReplacing(dir / "backup", dir / "page.html",
                                     vokra::Links::Follow));
  EXPECT_EQ(readFile(dir / "page.html"), kPage);
  EXPECT_EQ(attributesOf(dir / "page.html") &
                (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            DWORD{FILE_ATTRIBUTE_HIDDEN});
  // A new destination takes the source's attributes, like CopyFileA.
  EXPECT_TRUE(platform.copyReplacing(dir / "backup", dir / "new.html",
                                     vokra::Links::Follow));
  EXPECT_NE(attributesOf(dir / "new.html") & FILE_ATTRIBUTE_READONLY, 0u);
  // A missing source or a directory in the way fails and leaves no copy.
  EXPECT_FALSE(platform.copyReplacing(dir / "missing", dir / "page.html",
                                      vokra::Links::Follow));
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(platform.copyReplacing(dir / "backup", dir / "folder",
                                      vokra::Links::Follow));
  // The text of the first copy must survive both failures, so a missing source may not cost the
  // destination its content.
  EXPECT_EQ(readFile(dir / "page.html"), kPage);
  // Comparing the full listing also catches a stray file left by a failed copy; new.html comes
  // from the successful copy above.
  EXPECT_EQ(
      namesIn(dir.path()),
      (std::vector<std::string>{"backup", "folder", "new.html", "page.html"}));
}

TEST(Win32Platform, CopyNewNeverReplacesWhatIsThere) {
  TempDir dir;
  vokra::Win32Platform platform;
  writeFile(dir / "page.html", kPage);
  EXPECT_EQ(platform.copyNew(dir / "page.html", dir / "page.html.Vokra.Save",
                             vokra::Links::Follow),
            vokra::NewCopy::Copied);
  EXPECT_EQ(readFile(dir / "page.html.Vokra.Save"), kPage);
  // The page changes between the two copies so that the saved text can tell a refused copy from
  // one that overwrote the backup.
  writeFile(dir / "page.html", "changed");
  EXPECT_EQ(platform.copyNew(dir / "page.html", dir / "page.html.Vokra.Save",
                             vokra::Links::Follow),
            vokra::NewCopy::Failed);
  EXPECT_EQ(readFile(dir / "page.html.Vokra.Save"), kPage);
  // The listing below proves that a missing source does not leave an empty file named other.
  EXPECT_EQ(
      platform.copyNew(dir / "missing", dir / "other", vokra::Links::Follow),
      vokra::NewCopy::Failed);
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"page.html", "page.html.Vokra.Save"}));
}

TEST(Win32Platform, ProbeSizeAndRemoveFile) {
  TempDir dir;
  vokra::Win32Platform platform;
  writeFile(dir / "page.html", kPage);
  EXPECT_EQ(platform.probeSize(dir / "page.html", vokra::Links::Follow),
            static_cast<std::int64_t>(kPage.size()));
  writeFile(dir / "empty.html", "");
  EXPECT_EQ(platform.probeSize(dir / "empty.html", vokra::Links::Follow), 0);
  // An empty file gives 0 and a missing path or a directory gives -1, so a caller must test for a
  // negative size, not for zero.
  EXPECT_EQ(platform.probeSize(dir / "missing.html", vokra::Links::Follow), -1);
  EXPECT_EQ(platform.probeSize(dir.path(), vokra::Links::Follow), -1);
  EXPECT_TRUE(platform.removeFile(dir / "empty.html"));
  EXPECT_FALSE(present(dir / "empty.html"));
  // Removing a name that is already gone counts as a failure.
  EXPECT_FALSE(platform.removeFile(dir / "empty.html"));
  // DeleteFileA refuses a read-only file, hence clearReadOnly first.
  if (readOnlyIsEnforced()) {
    setAttributes(dir / "page.html", FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(platform.removeFile(dir / "page.html"));
    EXPECT_EQ(readFile(dir / "page.html"), kPage);
  }
}

TEST(Win32Platform, ListingKeepsTheFileSystemsOrderAndHiddenEntries) {
  TempDir dir;
  vokra::Win32Platform platform;
  // The text file is listed like the pages: the listing does not filter by extension.
  for (std::string_view name : {"b.html", "A.htm", "a.html", "notes.txt"}) {
    writeFile(dir / name, kSmallPage);
  }
  fs::create_directory(dir / "sub");
  setAttributes(dir / "b.html", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // The file system's own order, as its own listing gives it.
  std::vector<std::string> expected;
  // The order depends on the file system, so it is read rather than written down here, and neither
  // side is sorted. The iterator leaves out the dot entries, so listDirectory must leave them out
  // too.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    expected.push_back(entry.path().filename().string());
  }
  std::vector<vokra::DirectoryEntry> entries;
  ASSERT_TRUE(platform.listDirectory(dir.path(), entries));
  std::vector<std::string> names;
  for (const vokra::DirectoryEntry& entry : entries) {
    names.push_back(entry.name);
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.kind, entry.name == "sub" ? vokra::EntryKind::Directory
                                              : vokra::EntryKind::RegularFile);
  }
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(platform.listDirectory(dir / "missing", entries));
  EXPECT_FALSE(platform.listDirectory(dir / "a.html", entries));
}

TEST(Win32Platform, OutputRefusesWhatIsNoPlainFileAndTruncatesOtherwise) {
  TempDir dir;
  vokra::Win32Platform platform;
  // The old text has 27 characters and the new one 5, so without truncation the file would keep
  // the last 22 and read "shortger text than the next".
  writeFile(dir / "out", "a longer text than the next");
  auto output = platform.openOutput(dir / "out");
  // A fatal check, because output is dereferenced next.
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->write("short"));
  EXPECT_TRUE(output->close());
  EXPECT_EQ(readFile(dir / "out"), "short");

  fs::create_directory(dir / "folder");
  EXPECT_FALSE(platform.openOutput(dir / "folder"));
  // The skip leaves the test at once, so the checks that hold everywhere come before it.
  if (!readOnlyIsEnforced())
    GTEST_SKIP() << "read-only files are writable here";
  writeFile(dir / "locked", "kept");
  setAttributes(dir / "locked", FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(platform.openOutput(dir / "locked"));
  // The refusal must come before any truncation, or the text would be lost although the open
  // failed.
  EXPECT_EQ(readFile(dir / "locked"), "kept");
}

TEST(Win32Platform, OutputRefusesALinkAndLeavesItsTargetAlone) {
  TempDir dir;
  vokra::Win32Platform platform;
  writeFile(dir / "victim.txt", "precious");
  std::error_code error;
  // Creating a link can need a privilege on Windows, so the error is taken as a reason to skip,
  // not to fail.
  fs::create_symlink(dir / "victim.txt", dir / "link", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  EXPECT_FALSE(platform.openOutput(dir / "link"));
  // Following the link would empty the target on opening, even with nothing written.
  EXPECT_EQ(readFile(dir / "victim.txt"), "precious");
}

}  // namespace
