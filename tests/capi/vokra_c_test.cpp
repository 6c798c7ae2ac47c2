// The C interface against the C++ engine and the command line: the same
// bytes and chunks, the command line's option rules, every error code a
// caller can cause, and vokra_run against the binary's own output.
#include "vokra/vokra.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/settings.h"
#include "support/test_support.h"

namespace {

using vokra_test::kPage;
using vokra_test::kSmallPage;
using vokra_test::readFile;
using vokra_test::TempDir;
using vokra_test::writeFile;

// The page, optimized through vokra_optimize; fails the test on an error.
std::string optimizedByC(std::string_view page, unsigned options) {
  // Starting from null lets a refused call be told from a good one: if nothing was handed out, the
  // text "(null)" goes back and the caller's comparison fails instead of this function reading
  // through a null pointer.
  char* out = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(vokra_optimize(page.data(), page.size(), options, &out, &size), VOKRA_OK);
  if (out == nullptr) return "(null)";
  // The terminator sits at out[size] and is not counted in size, so the string below is built from
  // the length and keeps any NUL inside the page.
  EXPECT_EQ(out[size], '\0');
  std::string text(out, size);
  vokra_free(out);
  return text;
}

vokra::Options cppOptions(std::string_view letters) {
  vokra::Options options;
  for (char letter : letters) EXPECT_TRUE(vokra::takeOptionLetters({&letter, 1}, options));
  return options;
}

TEST(CVersion, NamesTheHeadersVersion) {
  EXPECT_STREQ(vokra_version(), "1.0.0");
  EXPECT_EQ(std::to_string(VOKRA_VERSION_MAJOR) + "." + std::to_string(VOKRA_VERSION_MINOR) +
                "." + std::to_string(VOKRA_VERSION_PATCH),
            vokra_version());
}

// Walks the codes by counting up, which needs them to be consecutive from VOKRA_OK with
// VOKRA_ERROR_INTERNAL last. A code added after it would be met by the last check, which expects
// the next number to be unknown.
TEST(CErrors, EveryCodeHasItsOwnText) {
  std::vector<std::string> texts;
  for (int code = VOKRA_OK; code <= VOKRA_ERROR_INTERNAL; ++code) {
    const char* text = vokra_error_message(code);
    ASSERT_NE(text, nullptr);
    for (const std::string& before : texts) EXPECT_NE(before, text) << code;
    texts.emplace_back(text);
  }
  EXPECT_STREQ(vokra_error_message(-1), "unknown error code");
  EXPECT_STREQ(vokra_error_message(VOKRA_ERROR_INTERNAL + 1), "unknown error code");
}

struct OptionCase {
  std::string_view name;
  const char* letters;
  int code;
  unsigned bits;
};

TEST(CParseOptions, FollowsTheCommandLinesRules) {
  // Put into the variable before each row's call. A good row must replace it entirely, as "" does
  // by leaving 0, and a refused row must leave it whole: in "rA" the r is valid, yet its bit is
  // not stored.
  constexpr unsigned kUntouched = 0xdeadu;
  const OptionCase cases[] = {
      {"empty", "", VOKRA_OK, 0},
      {"each letter", "rdctmsax", VOKRA_OK,
       VOKRA_OPTION_ALL & ~VOKRA_OPTION_SQUEEZE_ALT_SPACES},
      {"x sets its bits", "x", VOKRA_OK, VOKRA_OPTION_X},
      {"upper case", "RDCTM", VOKRA_OK,
       VOKRA_OPTION_REPLACE_STRONG_EM | VOKRA_OPTION_DROP_CLOSING_P_LI |
           VOKRA_OPTION_SMART_COMMENTS | VOKRA_OPTION_CAPITALIZE_TAGS |
           VOKRA_OPTION_DROP_META_CONTENT_TYPE},
      {"repeated", "rr", VOKRA_OK, VOKRA_OPTION_REPLACE_STRONG_EM},
      // a clears an s before it, not one after it.
      {"s then a", "sa", VOKRA_OK, VOKRA_OPTION_DROP_ALT},
      {"a then s", "as", VOKRA_OK, VOKRA_OPTION_DROP_ALT | VOKRA_OPTION_SQUEEZE_ALT_SPACES},
      {"s alone", "s", VOKRA_OK, VOKRA_OPTION_SQUEEZE_ALT_SPACES},
      // Refused, and the options are left as they were.
      {"upper S", "S", VOKRA_ERROR_BAD_OPTION, kUntouched},
      {"upper A", "rA", VOKRA_ERROR_BAD_OPTION, kUntouched},
      {"with the dashes", "--rd", VOKRA_ERROR_BAD_OPTION, kUntouched},
      {"a blank", "r d", VOKRA_ERROR_BAD_OPTION, kUntouched},
      {"upper X", "X", VOKRA_ERROR_BAD_OPTION, kUntouched},
      {"other letter", "z", VOKRA_ERROR_BAD_OPTION, kUntouched},
  };
  for (const OptionCase& row : cases) {
    SCOPED_TRACE(row.name);
    unsigned bits = kUntouched;
    EXPECT_EQ(vokra_parse_options(row.letters, &bits), row.code);
    EXPECT_EQ(bits, row.bits);
  }
  unsigned bits = 0;
  EXPECT_EQ(vokra_parse_options(nullptr, &bits), VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_parse_options("r", nullptr), VOKRA_ERROR_INVALID_ARGUMENT);
}

TEST(COptimize, GivesTheEnginesBytesForEveryOptionLetter) {
  // The position of a letter here is the number of its bit: r is 1u << 0 = 1, c is 1u << 2 = 4, a
  // is 1u << 6 = 64. Reordering the letters breaks the pairing. x is absent because it stands for
  // several bits.
  const std::string_view letters = "rdctmsa";
  for (std::size_t i = 0; i < letters.size(); ++i) {
    SCOPED_TRACE(std::string(1, letters[i]));
    EXPECT_EQ(optimizedByC(kPage, 1u << i),
              vokra::optimize(kPage, cppOptions(letters.substr(i, 1))));
  }
  // All bits include both alt options, while the letters on the other side have a but no s.
  // Dropping alt therefore has to win over squeezing it when both bits arrive together, as it does
  // for "sa".
  EXPECT_EQ(optimizedByC(kPage, VOKRA_OPTION_ALL), vokra::optimize(kPage, cppOptions("rdctmax")));
  // Each bit of x names its own reduction.
  const std::string_view xPage = "<input disabled=\"disabled\"><br /><p style=\"color: red;\">z";
  vokra::Options defaults, slash, css;
  defaults.dropDefaultAttributes = true;
  slash.dropVoidSlash = true;
  css.compactCss = true;
  EXPECT_EQ(optimizedByC(xPage, VOKRA_OPTION_DROP_DEFAULT_ATTRIBUTES), vokra::optimize(xPage, defaults));
  EXPECT_EQ(optimizedByC(xPage, VOKRA_OPTION_DROP_VOID_SLASH), vokra::optimize(xPage, slash));
  EXPECT_EQ(optimizedByC(xPage, VOKRA_OPTION_COMPACT_CSS), vokra::optimize(xPage, css));
  // A written-out result, unlike the comparisons above, also catches a change that the C interface
  // and the engine share.
  EXPECT_EQ(optimizedByC(xPage, VOKRA_OPTION_X), "<input disabled><br><p style=color:red>z");
  // NUL bytes are bytes of the page like any other.
  const std::string_view withNul("<p>a\0b  c</p>\n<b>x</b>", 22);
  // The length 22 given to the view counts the NUL; built from the literal alone it would end
  // after the four bytes "<p>a".
  EXPECT_EQ(optimizedByC(withNul, 0), vokra::optimize(withNul));
  // A page much longer than one read block.
  std::string big;
  while (big.size() < 300000) big += kPage;
  EXPECT_EQ(optimizedByC(big, VOKRA_OPTION_SMART_COMMENTS),
            vokra::optimize(big, cppOptions("c")));
}

TEST(COptimize, RefusesBadArgumentsAndLeavesNoBuffer) {
  // Both outputs start with values a caller could mistake for a result, so null and 0 after the
  // refusal show that the call wrote them. The pointer is only compared, never read through.
  char* out = reinterpret_cast<char*>(&out);
  std::size_t size = 7;
  // Adding 1 to a mask sets its lowest clear bit, so this argument holds a bit outside
  // VOKRA_OPTION_ALL even after options are added to it.
  EXPECT_EQ(vokra_optimize("<p>x", 4, VOKRA_OPTION_ALL + 1u, &out, &size), VOKRA_ERROR_BAD_OPTION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(vokra_optimize(nullptr, 4, 0, &out, &size), VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_optimize("x", 1, 0, nullptr, &size), VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_optimize("x", 1, 0, &out, nullptr), VOKRA_ERROR_INVALID_ARGUMENT);
  // An empty page, even without a pointer, is an empty result.
  ASSERT_EQ(vokra_optimize(nullptr, 0, 0, &out, &size), VOKRA_OK);
  // An empty result is still a buffer: one terminator with size 0, which the caller must free like
  // any other. Null would make the read of out[0] below invalid, hence the assertion.
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(out[0], '\0');
  vokra_free(out);
  vokra_free(nullptr);
}

// What a stream handed to its callback, and when to stop it.
struct Collected {
  std::vector<std::string> chunks;
  std::size_t stopAt = 0;  // 0: never; n: the n-th chunk returns nonzero
  // When set, the callback writes to this stream from inside; it must point to a live stream or be
  // null.
  vokra_stream* reenter = nullptr;
  // Result of the latest nested write. It starts as VOKRA_OK, so another value proves that the
  // nested call took place.
  int reentered = VOKRA_OK;
};

// Stores the chunk before deciding, so the chunk that stops the stream is counted too. With stopAt
// 3, the third call sees a size of 3 and returns 1; the size is at least 1 here, so stopAt 0 never
// matches.
extern "C" int collect(void* user, const char* chunk, std::size_t size) {
  auto* collected = static_cast<Collected*>(user);
  collected->chunks.emplace_back(chunk, size);
  if (collected->reenter) {
    collected->reentered = vokra_stream_write(collected->reenter, "x", 1);
  }
  return collected->chunks.size() == collected->stopAt ? 1 : 0;
}

// A page whose output comes in several chunks: lines of inline tags.
std::string chunkyPage() {
  // Each round adds 11 + 12 + 8 = 31 bytes, 124000 in all, which is more than the 70000-byte
  // pieces used below, so that size still needs two writes.
  std::string page;
  for (int i = 0; i < 4000; ++i) page += "<b>x</b>  \n<i>y  z</i>\n<p>para\n";
  return page;
}

TEST(CStream, PiecesOfAnySizeGiveTheEnginesChunks) {
  const std::string page = chunkyPage();
  std::vector<std::string> expected;
  vokra::optimize(page, cppOptions("t"), expected);
  ASSERT_GT(expected.size(), 100u);
  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4096},
                            std::size_t{70000}, page.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Collected collected;
    vokra_stream* stream = nullptr;
    ASSERT_EQ(vokra_stream_new(VOKRA_OPTION_CAPITALIZE_TAGS, collect, &collected, &stream),
              VOKRA_OK);
    for (std::size_t at = 0; at < page.size(); at += piece) {
      ASSERT_EQ(vokra_stream_write(stream, page.data() + at, std::min(piece, page.size() - at)),
                VOKRA_OK);
    }
    ASSERT_EQ(vokra_stream_finish(stream), VOKRA_OK);
    EXPECT_TRUE(collected.chunks == expected);
    // Finished: nothing more is taken.
    EXPECT_EQ(vokra_stream_write(stream, "x", 1), VOKRA_ERROR_STATE);
    EXPECT_EQ(vokra_stream_finish(stream), VOKRA_ERROR_STATE);
    vokra_stream_free(stream);
  }
}

TEST(CStream, ACallbackThatStopsFailsTheStreamForGood) {
  const std::string page = chunkyPage();
  Collected collected;
  collected.stopAt = 3;
  vokra_stream* stream = nullptr;
  ASSERT_EQ(vokra_stream_new(0, collect, &collected, &stream), VOKRA_OK);
  int code = VOKRA_OK;
  // Ends at the first code that is not VOKRA_OK, since writing on would replace the callback error
  // with VOKRA_ERROR_STATE. Output can lag behind input, so the error may also appear only at the
  // finish below, which is called just when all writes succeeded.
  for (std::size_t at = 0; at < page.size() && code == VOKRA_OK; at += 1000) {
    code = vokra_stream_write(stream, page.data() + at, std::min<std::size_t>(1000, page.size() - at));
  }
  if (code == VOKRA_OK) code = vokra_stream_finish(stream);
  EXPECT_EQ(code, VOKRA_ERROR_CALLBACK);
  EXPECT_EQ(collected.chunks.size(), 3u);
  EXPECT_EQ(vokra_stream_write(stream, "x", 1), VOKRA_ERROR_STATE);
  EXPECT_EQ(vokra_stream_finish(stream), VOKRA_ERROR_STATE);
  EXPECT_EQ(collected.chunks.size(), 3u);
  vokra_stream_free(stream);
}

TEST(CStream, RefusesBadArgumentsAndCallsFromItsOwnCallback) {
  Collected collected;
  vokra_stream* stream = reinterpret_cast<vokra_stream*>(&collected);
  EXPECT_EQ(vokra_stream_new(1u << 12, collect, &collected, &stream), VOKRA_ERROR_BAD_OPTION);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(vokra_stream_new(0, nullptr, &collected, &stream), VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_stream_new(0, collect, &collected, nullptr), VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_stream_write(nullptr, "x", 1), VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_stream_finish(nullptr), VOKRA_ERROR_INVALID_ARGUMENT);
  vokra_stream_free(nullptr);

  ASSERT_EQ(vokra_stream_new(0, collect, &collected, &stream), VOKRA_OK);
  EXPECT_EQ(vokra_stream_write(stream, nullptr, 3), VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_stream_write(stream, nullptr, 0), VOKRA_OK);
  collected.reenter = stream;
  ASSERT_EQ(vokra_stream_write(stream, "<b>x</b>\n<i>y</i>", 17), VOKRA_OK);
  ASSERT_EQ(vokra_stream_finish(stream), VOKRA_OK);
  // The nested write is turned away without harming the outer one: its "x" appears in no chunk and
  // both calls above succeed. The newline between the lines has become the space that opens the
  // second chunk.
  EXPECT_EQ(collected.reentered, VOKRA_ERROR_STATE);
  EXPECT_EQ(collected.chunks, (std::vector<std::string>{"<b>x</b>", " <i>y</i>"}));
  vokra_stream_free(stream);

  // Freed before it was finished: nothing leaks (the sanitizer build shows).
  ASSERT_EQ(vokra_stream_new(0, collect, &collected, &stream), VOKRA_OK);
  // The member still holds the address of the stream freed above, so it is cleared before a write
  // can bring the callback to use it.
  collected.reenter = nullptr;
  ASSERT_EQ(vokra_stream_write(stream, "<p>half", 7), VOKRA_OK);
  vokra_stream_free(stream);
}

// Everything a run said, joined.
extern "C" void gather(void* user, const char* text, std::size_t size) {
  static_cast<std::string*>(user)->append(text, size);
}

// A tree of two pages and a file that is no page.
void writeTree(const std::string& root) {
  writeFile(root + "/index.html", kPage);
  writeFile(root + "/sub/small.htm", kSmallPage);
  writeFile(root + "/sub/notes.txt", "not   a page\n");
}

// The binary's output without its banner.
std::string commandLineSays(const std::vector<std::string>& arguments, const std::string& cwd) {
  vokra_test::RunResult run = vokra_test::runVokra(arguments, cwd);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.starts_with(vokra_test::kBanner));
  // substr throws when its start lies past the end, so the start is capped; output shorter than
  // the banner gives an empty string and the checks report it.
  return run.out.substr(std::min(run.out.size(), vokra_test::kBanner.size()));
}

TEST(CRun, SaysWhatTheCommandLineSaysAndCountsIt) {
  TempDir dir;
  const std::string root = dir.path() + "/site";
  writeTree(root);
  // The command line's run with a backup, then its move back, which leaves
  // the tree as it was for the library's run.
  const std::string expected = commandLineSays({root, "-b", "--c"}, dir.path());
  // Read between the two command line runs: before the move back it holds what the optimizing run
  // wrote, afterwards the original again.
  const std::string optimizedIndex = *readFile(root + "/index.html");
  commandLineSays({root, "-m"}, dir.path());
  ASSERT_EQ(readFile(root + "/index.html"), std::string(kPage));

  std::string said;
  vokra_run_result result;
  ASSERT_EQ(vokra_run(root.c_str(), VOKRA_COMMAND_BACKUP, VOKRA_OPTION_SMART_COMMENTS, 2,
                      gather, &said, &result),
            VOKRA_OK);
  EXPECT_EQ(said, expected);
  EXPECT_EQ(readFile(root + "/index.html"), optimizedIndex);
  EXPECT_EQ(result.pages, 2u);
  // Two pages with four steps each; the same 8 are split as 6 and 2 once the backup step skips in
  // the next run.
  EXPECT_EQ(result.steps_done, 8u);  // optimize, backup, replace, cleanup
  EXPECT_EQ(result.steps_failed, 0u);
  EXPECT_EQ(result.steps_skipped, 0u);
  // Both sizes are made signed before subtracting, so pages that grew would give a negative number
  // instead of wrapping around.
  const auto saved = static_cast<std::int64_t>(kPage.size() + kSmallPage.size()) -
                     static_cast<std::int64_t>(
                         optimizedIndex.size() +
                         vokra::optimize(kSmallPage, cppOptions("c")).size());
  EXPECT_EQ(result.bytes_saved, saved);
  EXPECT_NE(said.find("\nTotal saved: " + std::to_string(saved) + " bytes.\n"),
            std::string::npos);

  // Once more: the backups are there and are kept, so those steps skip.
  said.clear();
  ASSERT_EQ(vokra_run(root.c_str(), VOKRA_COMMAND_BACKUP, 0, 0, gather, &said, &result),
            VOKRA_OK);
  EXPECT_EQ(result.pages, 2u);
  EXPECT_EQ(result.steps_skipped, 2u);
  EXPECT_EQ(result.steps_done, 6u);

  // Removing the backups of one page named alone; a second time, none is
  // there.
  const std::string page = root + "/index.html";
  ASSERT_EQ(vokra_run(page.c_str(), VOKRA_COMMAND_REMOVE_BACKUP, 0, 1, nullptr, nullptr, &result),
            VOKRA_OK);
  EXPECT_EQ(result.pages, 1u);
  EXPECT_EQ(result.steps_done, 1u);
  said.clear();
  // The call returns VOKRA_OK though its one step is skipped: the code tells whether the run took
  // place, the counts how its steps went. The failed step further down is reported the same way.
  ASSERT_EQ(vokra_run(page.c_str(), VOKRA_COMMAND_REMOVE_BACKUP, 0, 1, gather, &said, &result),
            VOKRA_OK);
  EXPECT_EQ(said, "Removing backup file: " + page + ".Vokra.Save ... Skipping. Backup file does not exist.\n");
  EXPECT_EQ(result.steps_skipped, 1u);
  EXPECT_EQ(result.steps_done, 0u);
  EXPECT_EQ(result.bytes_saved, 0);

  // A directory where the backup should be: that step fails.
  std::filesystem::create_directory(page + ".Vokra.Save");
  ASSERT_EQ(vokra_run(page.c_str(), VOKRA_COMMAND_RESTORE, 0, 1, nullptr, nullptr, &result),
            VOKRA_OK);
  EXPECT_EQ(result.pages, 1u);
  EXPECT_EQ(result.steps_failed, 1u);
  EXPECT_EQ(result.steps_done + result.steps_skipped, 0u);
}

TEST(CRun, APathThatReadsLikeAMessageCountsAsAPath) {
  TempDir dir;
  // The name holds line breaks and the words that end a step's message. Counting by searching the
  // text would find a done and a failed step here, while the only step is one skip.
  const std::string page = dir.path() + "/Done.\nFailed.\n ... Skipped.html";
  writeFile(page, kSmallPage);
  vokra_run_result result;
  std::string said;
  ASSERT_EQ(vokra_run(page.c_str(), VOKRA_COMMAND_RESTORE, 0, 1, gather, &said, &result), VOKRA_OK);
  EXPECT_EQ(said, "Restoring original file: " + page + " ... Skipping. Backup file does not exist.\n");
  EXPECT_EQ(result.pages, 1u);
  EXPECT_EQ(result.steps_done, 0u);
  EXPECT_EQ(result.steps_failed, 0u);
  EXPECT_EQ(result.steps_skipped, 1u);
}

TEST(CRun, RefusesBadArgumentsAndAMissingTarget) {
  TempDir dir;
  std::string said;
  vokra_run_result result;
  // Set so that the 0 expected after the failed run shows the result is written even then.
  result.pages = 99;
  const std::string missing = dir.path() + "/nothing";
  EXPECT_EQ(vokra_run(missing.c_str(), 0, 0, 0, gather, &said, &result), VOKRA_ERROR_TARGET);
  EXPECT_EQ(said, "");
  EXPECT_EQ(result.pages, 0u);
  EXPECT_EQ(vokra_run(nullptr, 0, 0, 0, gather, &said, &result), VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_run(dir.path().c_str(), 5, 0, 0, gather, &said, &result),
            VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_run(dir.path().c_str(), -1, 0, 0, gather, &said, &result),
            VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_run(dir.path().c_str(), 0, 0, -1, gather, &said, &result),
            VOKRA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vokra_run(dir.path().c_str(), 0, VOKRA_OPTION_ALL + 1u, 0, gather, &said, &result),
            VOKRA_ERROR_BAD_OPTION);
  EXPECT_EQ(said, "");
}

struct Reentry {
  std::string target;
  int code = VOKRA_OK;
};

extern "C" void runAgain(void* user, const char*, std::size_t) {
  auto* reentry = static_cast<Reentry*>(user);
  reentry->code = vokra_run(reentry->target.c_str(), 0, 0, 1, nullptr, nullptr, nullptr);
}

TEST(CRun, FromItsOwnMessageFunctionIsRefusedInsteadOfHanging) {
  TempDir dir;
  writeTree(dir.path());
  Reentry reentry{dir.path()};
  ASSERT_EQ(vokra_run(dir.path().c_str(), 0, 0, 2, runAgain, &reentry, nullptr), VOKRA_OK);
  EXPECT_EQ(reentry.code, VOKRA_ERROR_STATE);
}

TEST(CRun, LeavesTheProcessSignalHandlersAlone) {
  TempDir dir;
  writeTree(dir.path());
  // The arrays and both loops share the count 4 and the order of signals; a signal added to the
  // list needs all of them changed.
  struct sigaction before[4], after[4];
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  // A null new action makes sigaction only report the current one, so reading changes nothing.
  for (int i = 0; i < 4; ++i) sigaction(signals[i], nullptr, &before[i]);
  ASSERT_EQ(vokra_run(dir.path().c_str(), 0, 0, 0, nullptr, nullptr, nullptr), VOKRA_OK);
  for (int i = 0; i < 4; ++i) {
    sigaction(signals[i], nullptr, &after[i]);
    EXPECT_EQ(after[i].sa_handler, before[i].sa_handler) << signals[i];
  }
}

TEST(CRun, ThreadsAtOnceOnOwnAndSharedTreesEachFinish) {
  TempDir dir;
  constexpr int kThreads = 6;
  // Threads i and i + 3 share a tree: 0 and 3 use t0, 1 and 4 use t1, 2 and 5 use t2. Every tree
  // is therefore written twice, with the same content, before a thread starts.
  for (int i = 0; i < kThreads; ++i) writeTree(dir.path() + "/t" + std::to_string(i % 3));
  std::vector<std::thread> threads;
  // Sized before the threads start, so no element moves while a thread writes to it, and each
  // thread touches only the element of its own i.
  std::vector<std::string> said(kThreads);
  std::vector<vokra_run_result> results(kThreads);
  std::vector<int> codes(kThreads, -1);
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop changes it while earlier threads may still be
    // reading it.
    threads.emplace_back([&, i] {
      // Two threads on each tree, with a backup: the second finds the first's.
      const std::string root = dir.path() + "/t" + std::to_string(i % 3);
      codes[i] = vokra_run(root.c_str(), VOKRA_COMMAND_BACKUP, 0, 2, gather, &said[i], &results[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string once = vokra::optimize(kPage);
  // Two runs finish on each tree, the second working on what the first wrote, so the page must be
  // the engine's output for its own output.
  const std::string twice = vokra::optimize(once);
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(codes[i], VOKRA_OK);
    EXPECT_EQ(results[i].pages, 2u);
    EXPECT_EQ(results[i].steps_failed, 0u);
    // Each run's messages are its own: its pages and nothing else.
    const std::string root = dir.path() + "/t" + std::to_string(i % 3);
    EXPECT_NE(said[i].find("Replacing original file: " + root + "/index.html ... Done.\n"),
              std::string::npos);
    for (int other = 0; other < 3; ++other) {
      if (other == i % 3) continue;
      EXPECT_EQ(said[i].find("/t" + std::to_string(other) + "/"), std::string::npos);
    }
  }
  for (int tree = 0; tree < 3; ++tree) {
    const std::string root = dir.path() + "/t" + std::to_string(tree);
    // The backup holds the untouched page although two runs came by: the later one keeps the file
    // it finds instead of saving an already optimized page.
    EXPECT_EQ(readFile(root + "/index.html.Vokra.Save"), std::string(kPage));
    const std::string page = *readFile(root + "/index.html");
    EXPECT_TRUE(page == twice) << page;
    EXPECT_EQ(vokra_test::namesIn(root),
              (std::vector<std::string>{"index.html", "index.html.Vokra.Save", "sub"}));
  }
}

TEST(CRun, BesideACommandLineRunOnTheSameTreeEachPageEndsWhole) {
  TempDir dir;
  const std::string root = dir.path() + "/site";
  constexpr int kPages = 60;
  std::vector<std::string> originals;
  for (int i = 0; i < kPages; ++i) {
    // Every page gets text of its own, so content that ended up in the wrong file would be
    // noticed.
    originals.push_back(std::string(kPage) + "<p>page " + std::to_string(i) + "</p>\n");
    writeFile(root + "/p" + std::to_string(i) + ".html", originals.back());
  }
  vokra_test::RunResult other;
  std::thread commandLine([&] { other = vokra_test::runVokra({root, "-b"}, dir.path()); });
  vokra_run_result result;
  const int code = vokra_run(root.c_str(), VOKRA_COMMAND_BACKUP, 0, 2, nullptr, nullptr, &result);
  commandLine.join();
  EXPECT_EQ(code, VOKRA_OK);
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(result.pages, static_cast<std::uint64_t>(kPages));
  for (int i = 0; i < kPages; ++i) {
    SCOPED_TRACE(i);
    const std::string page = root + "/p" + std::to_string(i) + ".html";
    // Optimized, once or (by both runs, one after the other) twice, and
    // backed up as it was by whichever run made the backup.
    const std::string once = vokra::optimize(originals[i]);
    const auto now = readFile(page);
    // An empty result from readFile equals neither text, so a page that is missing at the end
    // fails the check as well.
    EXPECT_TRUE(now == once || now == vokra::optimize(once));
    EXPECT_EQ(readFile(page + ".Vokra.Save"), originals[i]);
    EXPECT_FALSE(vokra_test::present(page + ".Vokra.Temporary"));
  }
}

}  // namespace
