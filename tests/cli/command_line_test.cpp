// The command line, end to end: the real binary, run in a temporary
// directory, must print exactly the expected text and end with the expected
// status. Each row starts from the same tree: "page.html" and "dir/a.html".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace vokra_test;

// A run that worked ends with 1, not with 0 as is usual elsewhere; a restore that finds no backup
// and skips its step ends with 1 too.
constexpr int kSuccess = 1;
constexpr int kAnswered = 0;  // --help and --version
constexpr int kCommandLineError = kCommandLineErrorStatus;

// The error goes between banner and usage with a blank line after it. The rows expect this on
// standard output, since each run must leave standard error empty.
std::string usageAfter(std::string_view error) {
  return std::string(kBanner) + "ERROR: " + std::string(error) + "\n\n" +
         std::string(kUsage);
}

// The options for the letters rdctm, set field by field instead of through the letter parser, so a
// letter that the parser dropped would fail the rows that expect them.
vokra::Options lettersRdctm() {
  vokra::Options options;
  options.replaceStrongEm = options.dropClosingPLi = true;
  options.smartComments = options.capitalizeTags = true;
  options.dropMetaContentType = true;
  return options;
}

TEST(CommandLine, PrintsExactlyWhatEachArgumentListAsksFor) {
  const std::string banner(kBanner);
  const std::string licence(kLicence);
  const std::string usage(kUsage);
  const std::string after = optimized(kPage);
  const std::string page = optimizeLines("page.html", kPage, after);
  const std::string pageWithBackup =
      optimizeLines("page.html", kPage, after, Backup::Made);
  const std::string afterRdctm = optimized(kPage, lettersRdctm());
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    std::string expected;
    int status;
    // The options the page was optimized with; none when it must be intact.
    std::optional<vokra::Options> optimizedWith;
    // Whether page.html.Vokra.Save must exist afterwards. Rows may leave it out for false, but a
    // row whose -b is carried out has to say true.
    bool backupMade = false;
  };
  // The last braces differ in meaning: {} is an empty optional, so the page must stay as it was,
  // while vokra::Options{} expects it optimized with the defaults. The "five arguments" rows count
  // the program's name, so they list four strings. A command is known by its place: "-b" after
  // "--rdct" makes no backup.
  const Case cases[] = {
      // Argument counts.
      {"no arguments", {}, banner + usage, kCommandLineError, {}},
      {"target only", {"page.html"}, banner + page, kSuccess, vokra::Options{}},
      {"five arguments, good command",
       {"page.html", "-b", "--r", "x"},
       banner + usage,
       kCommandLineError,
       {}},
      {"five arguments, bad command",
       {"page.html", "-x", "--r", "x"},
       usageAfter("Bad command :("),
       kCommandLineError,
       {}},
      {"five arguments, licence",
       {"page.html", "-l", "--r", "x"},
       banner + licence + "\n" + usage,
       kCommandLineError,
       {}},
      // The command slot.
      {"backup",
       {"page.html", "-b"},
       banner + pageWithBackup,
       kSuccess,
       vokra::Options{},
       true},
      {"backup in capitals with options",
       {"page.html", "-B", "--RDCTM"},
       banner + optimizeLines("page.html", kPage, afterRdctm, Backup::Made),
       kSuccess,
       lettersRdctm(),
       true},
      {"restore without backup",
       {"page.html", "-R"},
       banner + "Restoring original file: page.html ... "
                "Skipping. Backup file does not exist.\n",
       kSuccess,
       {}},
      {"unknown command",
       {"page.html", "-x"},
       usageAfter("Bad command :("),
       kCommandLineError,
       {}},
      {"command without its dash",
       {"page.html", "b"},
       usageAfter("Bad command :("),
       kCommandLineError,
       {}},
      {"empty command",
       {"page.html", ""},
       usageAfter("Bad command :("),
       kCommandLineError,
       {}},
      {"command with a tail",
       {"page.html", "-bb"},
       usageAfter("Bad command :("),
       kCommandLineError,
       {}},
      {"command checked before the target",
       {"missing.html", "-q"},
       usageAfter("Bad command :("),
       kCommandLineError,
       {}},
      {"second byte a dash is no command",
       {"page.html", "x-y"},
       banner + page,
       kSuccess,
       vokra::Options{}},
      {"licence, then the page",
       {"page.html", "-l"},
       banner + licence + "\n" + page,
       kSuccess,
       vokra::Options{}},
      {"licence alone", {"-l"}, banner + licence, kSuccess, {}},
      {"licence in capitals", {"-L"}, banner + licence, kSuccess, {}},
      // Help and version, alone and where no file has their names.
      {"help", {"--help"}, banner + usage, kAnswered, {}},
      {"help, short", {"-h"}, banner + usage, kAnswered, {}},
      {"version", {"--version"}, banner, kAnswered, {}},
      {"version, short", {"-V"}, banner, kAnswered, {}},
      {"help is no command",
       {"page.html", "-h"},
       usageAfter("Bad command :("),
       kCommandLineError,
       {}},
      {"help with a command is a missing target",
       {"--help", "-b"},
       usageAfter("Invalid file name specified."),
       kCommandLineError,
       {}},
      // The options group.
      {"options in the command slot",
       {"page.html", "--rdctm"},
       banner + optimizeLines("page.html", kPage, afterRdctm),
       kSuccess,
       lettersRdctm()},
      {"options before the command are both ignored",
       {"page.html", "--rdct", "-b"},
       banner + page,
       kSuccess,
       vokra::Options{}},
      {"empty options group",
       {"page.html", "-b", "--"},
       banner + pageWithBackup,
       kSuccess,
       vokra::Options{},
       true},
      {"capital S",
       {"page.html", "--S"},
       usageAfter("Bad option :("),
       kCommandLineError,
       {}},
      {"capital A",
       {"page.html", "-b", "--A"},
       usageAfter("Bad option :("),
       kCommandLineError,
       {}},
      {"a third dash",
       {"page.html", "-b", "---"},
       usageAfter("Bad option :("),
       kCommandLineError,
       {}},
      {"bad letter after good ones",
       {"page.html", "--rdz"},
       usageAfter("Bad option :("),
       kCommandLineError,
       {}},
      {"options checked before the target",
       {"missing.html", "--X"},
       usageAfter("Bad option :("),
       kCommandLineError,
       {}},
      // The target.
      {"missing target",
       {"missing.html"},
       usageAfter("Invalid file name specified."),
       kCommandLineError,
       {}},
      {"missing target with a command",
       {"missing.html", "-b"},
       usageAfter("Invalid file name specified."),
       kCommandLineError,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each row, because a row may rewrite the page or leave a backup that
    // would change what the next one prints.
    TempDir dir;
    writeFile(dir / "page.html", kPage);
    RunResult run = runVokra(c.arguments, dir.path());
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, c.status);
    // The file must match as well as the text, so a row that ends in an error also proves that the
    // page was left alone.
    EXPECT_EQ(readFile(dir / "page.html"),
              c.optimizedWith ? optimized(kPage, *c.optimizedWith)
                              : std::string(kPage));
    EXPECT_EQ(present(dir / "page.html.Vokra.Save"), c.backupMade);
    // Checked for refused rows too: however a run ends, no temporary file may stay beside the
    // page.
    EXPECT_FALSE(present(dir / "page.html.Vokra.Temporary"));
  }
}

// Each of these alone would print the licence, help or version. With a file of that name in the
// working directory it is a target instead and is optimized, so the file has to be written before
// the run.
TEST(CommandLine, AFileNamedLikeALoneArgumentIsAPage) {
  for (const std::string name : {"-l", "--help", "-h", "--version", "-V"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    writeFile(dir / name, kSmallPage);
    RunResult run = runVokra({name}, dir.path());
    EXPECT_EQ(run.out,
              std::string(kBanner) +
                  optimizeLines(name, kSmallPage, optimized(kSmallPage)));
    EXPECT_EQ(run.status, kSuccess);
    EXPECT_EQ(readFile(dir / name), optimized(kSmallPage));
  }
}

// The separator is the system's own: '/' on POSIX, '\\' on Windows.
TEST(CommandLine, DirectoryTargetLosesOneTrailingSeparatorAndPrintsTheTotal) {
  struct Case {
    std::string_view target;
    std::string_view shownAs;
  };
  // Only one separator is removed, and the file name is then joined with another: "dir//" is shown
  // as "dir/", so its page prints as "dir//a.html".
  const Case cases[] = {{"dir", "dir"}, {"dir/", "dir"}, {"dir//", "dir/"}};
  for (const Case& c : cases) {
    const std::string target = native(c.target);
    SCOPED_TRACE(target);
    TempDir dir;
    writeFile(dir / "dir/a.html", kPage);
    writeFile(dir / "dir/b.htm", kSmallPage);
    const std::string shown = native(c.shownAs);
    const std::string afterA = optimized(kPage);
    const std::string afterB = optimized(kSmallPage);
    // Signed arithmetic, because a page may come out longer than it went in; the total would then
    // be negative and not a huge unsigned number.
    const long long total =
        static_cast<long long>(kPage.size() + kSmallPage.size()) -
        static_cast<long long>(afterA.size() + afterB.size());
    // The expected text lists a.html before b.htm, so the order of pages within a directory is
    // part of what is checked.
    std::string expected =
        std::string(kBanner) +
        optimizeLines(shown + native("/a.html"), kPage, afterA) +
        optimizeLines(shown + native("/b.htm"), kSmallPage, afterB);
    // A total of 0 has no line at all, so the test follows the sizes instead of assuming that the
    // pages shrink.
    if (total != 0) {
      expected += "\nTotal saved: " + std::to_string(total) + " bytes.\n";
    }
    RunResult run = runVokra({target}, dir.path());
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, kSuccess);
  }
}

TEST(CommandLine, DirectoryRunThatSavedNothingPrintsNoTotal) {
  TempDir dir;
  writeFile(dir / "dir/a.html", kPage);
  // Has the content of a page but not the name of one; the output below mentions only a.html, so
  // the name decides.
  writeFile(dir / "dir/notes.txt", kPage);
  // -d without a backup skips its step, which saves no bytes, so the output ends after the message
  // with no total line.
  RunResult run = runVokra({"dir", "-d"}, dir.path());
  EXPECT_EQ(run.out, std::string(kBanner) +
                         "Removing backup file: " + native("dir/a.html") +
                         ".Vokra.Save ... "
                         "Skipping. Backup file does not exist.\n");
  EXPECT_EQ(run.status, kSuccess);
  // A directory with nothing to work on is still a good target: it gives the banner alone and the
  // success status.
  fs::create_directory(dir / "empty");
  run = runVokra({"empty", "-b"}, dir.path());
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.status, kSuccess);
}

}  // namespace
