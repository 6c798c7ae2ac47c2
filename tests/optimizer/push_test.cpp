// The push-style pass: a page handed over piece by piece gives the bytes and
// the chunks that Optimizer::run gives it, whatever the sizes of the pieces,
// and its errors end the pass.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

// Pushes `input` in pieces of `piece` bytes (the last may be shorter).
Written optimizePushed(Optimizer& optimizer, std::string_view input,
                       const Options& options, std::size_t piece) {
  Written out;
  optimizer.begin(options, [&out](std::string_view chunk) {
    out.chunks.emplace_back(chunk);
    out.text += chunk;
    return true;
  });
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const PassResult result = optimizer.push(input.substr(at, piece));
    if (result != PassResult::Ok) {
      out.result = result;
      return out;
    }
  }
  out.result = optimizer.finish();
  return out;
}

// A page longer than the engine's read block, so that pieces straddle its
// refills: comments, scripts, PRE, a long attribute value, and inline lines,
// which are written as chunks of their own.
std::string longPage() {
  std::string page;
  for (int i = 0; page.size() < 150 * 1024; ++i) {
    page += "<p class=\"c" + std::to_string(i) + "\">Some   text\n<!-- c -->\n";
    page += "<script>\nvar a = 1; // x\n</script>\n<pre> a\n  b</pre>\r\n";
    page += "<b>x</b>\n<i>y</i>\n";
    if (i % 97 == 0) page += "<img alt=\"" + std::string(3000, 'x') + "\">\n";
  }
  return page;
}

TEST(Push, EveryRowInPiecesOfEverySizeGivesRunsChunks) {
  // One optimizer for every page and size: state carried over shows too.
  Optimizer optimizer;
  for (const Row& row : allRows()) {
    SCOPED_TRACE(std::string(row.table) + "/" + std::string(row.name));
    const Options options = parseOptions(row.options);
    const Written whole = optimizeStreaming(optimizer, row.input, options, 64 * 1024);
    for (std::size_t piece = 1; piece <= std::max<std::size_t>(row.input.size(), 1);
         ++piece) {
      const Written pushed = optimizePushed(optimizer, row.input, options, piece);
      ASSERT_EQ(pushed.result, PassResult::Ok) << "pieces of " << piece;
      ASSERT_EQ(pushed.chunks, whole.chunks) << "pieces of " << piece;
    }
  }
}

TEST(Push, LongPageInPiecesAroundTheReadBlockGivesRunsChunks) {
  const std::string page = longPage();
  Optimizer optimizer;
  Options options;
  options.smartComments = true;
  const Written whole = optimizeStreaming(optimizer, page, options, 64 * 1024);
  ASSERT_GT(whole.chunks.size(), 1u);
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{17},
                            std::size_t{4096}, std::size_t{64 * 1024 - 1},
                            std::size_t{64 * 1024}, std::size_t{64 * 1024 + 1},
                            page.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    const Written pushed = optimizePushed(optimizer, page, options, piece);
    EXPECT_EQ(pushed.result, PassResult::Ok);
    EXPECT_TRUE(pushed.chunks == whole.chunks);
  }
}

TEST(Push, EmptyPiecesAndAnEmptyPageChangeNothing) {
  Optimizer optimizer;
  std::vector<std::string> chunks;
  optimizer.begin({}, [&chunks](std::string_view chunk) {
    chunks.emplace_back(chunk);
    return true;
  });
  EXPECT_EQ(optimizer.push(""), PassResult::Ok);
  EXPECT_EQ(optimizer.push("<b>x</b>\n"), PassResult::Ok);
  EXPECT_EQ(optimizer.push(""), PassResult::Ok);
  EXPECT_EQ(optimizer.push("<i>y</i>"), PassResult::Ok);
  EXPECT_EQ(optimizer.finish(), PassResult::Ok);
  EXPECT_EQ(chunks, (std::vector<std::string>{"<b>x</b>", " <i>y</i>"}));

  chunks.clear();
  optimizer.begin({}, [&chunks](std::string_view chunk) {
    chunks.emplace_back(chunk);
    return true;
  });
  EXPECT_EQ(optimizer.finish(), PassResult::Ok);
  EXPECT_TRUE(chunks.empty());
}

TEST(Push, WriteErrorEndsThePassAndLaterCallsDoNothing) {
  const std::string page = longPage();
  Optimizer optimizer;
  int writes = 0;
  optimizer.begin({}, [&writes](std::string_view) { return ++writes < 2; });
  PassResult result = PassResult::Ok;
  for (std::size_t at = 0; at < page.size() && result == PassResult::Ok; at += 1000) {
    result = optimizer.push(std::string_view(page).substr(at, 1000));
  }
  EXPECT_EQ(result, PassResult::WriteError);
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(optimizer.push("<p>more"), PassResult::WriteError);
  EXPECT_EQ(optimizer.finish(), PassResult::WriteError);
  EXPECT_EQ(writes, 2);

  // Finished passes and an optimizer never begun refuse pushes too.
  Optimizer fresh;
  EXPECT_EQ(fresh.push("x"), PassResult::WriteError);
  fresh.begin({}, [](std::string_view) { return true; });
  EXPECT_EQ(fresh.finish(), PassResult::Ok);
  EXPECT_EQ(fresh.finish(), PassResult::WriteError);
  // run() in between abandons a pushed pass.
  fresh.begin({}, [](std::string_view) { return true; });
  EXPECT_EQ(optimizeStreaming(fresh, "<p>a", {}, 7).text, "<p>a");
  EXPECT_EQ(fresh.push("b"), PassResult::WriteError);
}

}  // namespace
}  // namespace vokra::tests
