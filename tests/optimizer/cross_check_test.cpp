// Cross-checks: the in-memory entry point and Optimizer::run with different
// read-block sizes give the same bytes and the same chunks for every table
// row; truncated pages, failing reads and writes, and pathological inputs.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/optimizer/cases.h"

namespace vokra::tests {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t kBlockSizes[] = {1, 7, 64 * 1024};

// A page mixing the constructs whose ends a truncation can cut through:
// comments, SSI, quoted values, PRE, a script with strings, comments,
// template and regular-expression literals, and NUL bytes.
constexpr std::string_view kMixedPage =
    "<!DOCTYPE html>\n<html><head><title>T  t</title>\n"
    "<!--#include virtual=\"/h.html\" -->\n<!-- note\n  more -->\n"
    "<script>\n<!--\nvar s = 'a\\'b', t = `x ${y}`; // c\n"
    "if (/^a\\/b[/]/.test(s)) { f() }\nelse g() /* c */\n//-->\n</script>\n"
    "</head>\r\n<body bgcolor=\"#fff\"><p>a\0b <strong>c</strong>\n"
    "<img src=\"i.gif\" alt=\"x y\"/><pre>  p\tq\n</pre>\n<textarea>z  "
    "</textarea>\n</body></html>\n"sv;

std::string rowLabel(const Row& row) {
  return std::string(row.table) + "/" + std::string(row.name);
}

// Checks that every way of running the engine gives `input` the same output.
// One optimizer serves all runs, so state carried from one page to the next
// shows up as a difference too.
void expectSameEverywhere(Optimizer& optimizer, std::string_view input,
                          const Options& options) {
  Written memory = optimizeInMemory(input, options);
  EXPECT_EQ(optimize(input, options), memory.text);
  std::string joined;
  for (const std::string& chunk : memory.chunks) {
    EXPECT_FALSE(chunk.empty()) << "an empty chunk was written";
    joined += chunk;
  }
  EXPECT_EQ(joined, memory.text);
  for (std::size_t block : kBlockSizes) {
    SCOPED_TRACE("read block " + std::to_string(block));
    Written streamed = optimizeStreaming(optimizer, input, options, block);
    EXPECT_EQ(streamed.result, PassResult::Ok);
    EXPECT_EQ(streamed.text, memory.text);
    EXPECT_EQ(streamed.chunks, memory.chunks);
  }
}

TEST(CrossCheck, EveryRowStreamsLikeInMemory) {
  Optimizer optimizer;
  for (const Row& row : allRows()) {
    SCOPED_TRACE(rowLabel(row));
    expectSameEverywhere(optimizer, row.input, parseOptions(row.options));
  }
}

TEST(CrossCheck, FixturePagesStreamLikeInMemory) {
  Optimizer optimizer;
  for (std::string_view letters : {"", "rdctm", "rdctms", "rdctmsa", "x", "rdctmsax"}) {
    SCOPED_TRACE(letters);
    Options options = parseOptions(letters);
    expectSameEverywhere(optimizer, kWholePage, options);
    expectSameEverywhere(optimizer, kMixedPage, options);
    for (const Case& fixture : kScriptFixtureCases) {
      SCOPED_TRACE(fixture.name);
      expectSameEverywhere(optimizer, fixture.input, options);
    }
  }
}

// End tags are recognised by looking up to sixteen bytes past the byte
// after the current one, across read blocks: every block size from 1 to 24
// puts a block boundary inside each of these end tags, text '<' and lone
// carriage returns somewhere, and must not change a byte or a chunk. So
// does it inside the closing P and LI tags that wait (with d) for what
// follows them, in the line or on a later one, and the boxes and list
// items whose gaps stay.
TEST(CrossCheck, LookAheadAcrossReadBlocks) {
  constexpr std::string_view kPage =
      "<title>a <b> </titlex></TITLE\t>\r<p>x <3 y\r\r<style>p {}</style/>"
      "<textarea>\r\n<i></textarea >z<script>s = '</scr' + 'ipt>';\r"
      "/*/ c */ t = 1</SCRIPT\x0c><noframes><a></noframes\n>"
      "<a title=\"x\ry\">w</a>\r<xmp><p></xmp><iframe>i</iframe\r>"
      "<p>a</p>\n\n<div>b</div><p>c</p> <b>d</b><ul><li>e. </li>\n<li>f</li>  \n"
      "<li><div>g</div></li>\n<li><img src=h> <input>\n<!-- i -->\n</li>\n</ul>"
      "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\"><p>j</p>\n"
      "<input disabled=\"disabled\" value=\"\"/><br />\r<p style=\"color : red ;\">k</p>"
      "<svg><a x=\"\"/></svg><img src=\"l\"/>\n";
  for (std::string_view letters : {"", "rdctmsa", "rdctmsax"}) {
    SCOPED_TRACE("options '" + std::string(letters) + "'");
    expectSameEveryWay(kPage, parseOptions(letters), 24);
  }
}

// Every prefix of a fixture page is a page that ends somewhere inside a
// construct; each must run, and its output never holds a CR or a NUL. Under
// AddressSanitizer this also catches reads past the end of the input.
TEST(CrossCheck, TruncatedPagesRun) {
  std::vector<std::string_view> pages = {kWholePage, kMixedPage};
  for (const Case& fixture : kScriptFixtureCases) pages.push_back(fixture.input);
  Optimizer optimizer;
  for (std::string_view letters : {"", "rdctmsa", "rdctmsax"}) {
    Options options = parseOptions(letters);
    for (std::string_view page : pages) {
      for (std::size_t length = 0; length <= page.size(); ++length) {
        std::string prefix(page.substr(0, length));
        SCOPED_TRACE("options '" + std::string(letters) + "', prefix " +
                     std::to_string(length) + ": " + prefix);
        Written memory = optimizeInMemory(prefix, options);
        EXPECT_EQ(memory.text.find('\r'), std::string::npos);
        EXPECT_EQ(memory.text.find('\0'), std::string::npos);
        Written streamed = optimizeStreaming(optimizer, prefix, options, 7);
        EXPECT_EQ(streamed.text, memory.text);
        EXPECT_EQ(streamed.chunks, memory.chunks);
      }
    }
  }
}

TEST(CrossCheck, FailingWriteGivesWriteError) {
  Optimizer optimizer;
  std::string_view input = "a\0b c"sv;  // written in two chunks
  for (int failAt = 0; failAt < 2; ++failAt) {
    SCOPED_TRACE("write fails at chunk " + std::to_string(failAt));
    std::size_t position = 0;
    int writes = 0;
    auto read = [&](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
      if (position == input.size()) return 0;
      std::size_t n = std::min(capacity, input.size() - position);
      input.copy(buffer, n, position);
      position += n;
      return static_cast<std::ptrdiff_t>(n);
    };
    auto write = [&](std::string_view) { return writes++ != failAt; };
    EXPECT_EQ(optimizer.run(read, write, Options{}), PassResult::WriteError);
  }
  // The optimizer is still good for the next page.
  Written after = optimizeStreaming(optimizer, "x  y", Options{}, 64);
  EXPECT_EQ(after.result, PassResult::Ok);
  EXPECT_EQ(after.text, "x y");
}

TEST(CrossCheck, FailingReadGivesReadError) {
  Optimizer optimizer;
  auto write = [](std::string_view) { return true; };
  auto failAtOnce = [](char*, std::size_t) -> std::ptrdiff_t { return -1; };
  EXPECT_EQ(optimizer.run(failAtOnce, write, Options{}), PassResult::ReadError);

  int calls = 0;
  auto failLater = [&calls](char* buffer, std::size_t capacity)
      -> std::ptrdiff_t {
    if (calls++ > 0) return -1;
    std::string_view data = "<p>some text\n<b>x";
    std::size_t n = std::min(capacity, data.size());
    data.copy(buffer, n);
    return static_cast<std::ptrdiff_t>(n);
  };
  EXPECT_EQ(optimizer.run(failLater, write, Options{}), PassResult::ReadError);

  // A read that claims more than the room it was given is an error too,
  // not a reason to read past the block.
  auto overrun = [](char*, std::size_t capacity) -> std::ptrdiff_t {
    return static_cast<std::ptrdiff_t>(capacity) + 1;
  };
  EXPECT_EQ(optimizer.run(overrun, write, Options{}), PassResult::ReadError);

  Written after = optimizeStreaming(optimizer, "x  y", Options{}, 64);
  EXPECT_EQ(after.result, PassResult::Ok);
  EXPECT_EQ(after.text, "x y");
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Inputs that stress one construct without end. Each must complete, write no
// CR or NUL, stream like in memory, and give the output the rules imply
// (derived by hand; every one is simple).
TEST(CrossCheck, PathologicalInputsComplete) {
  struct Pathological {
    std::string name, input, options, expected;
  };
  const std::string longValue(5 * 1024 * 1024, 'v');
  const std::string longComment(1024 * 1024, 'x');
  const std::vector<Pathological> rows = {
      {"huge_unclosed_comment", "<!--" + longComment, "",
       "<!--" + longComment},
      {"huge_unclosed_comment_removed", "<!--" + longComment, "c", ""},
      {"script_without_end", "<script>" + repeat("x=1;\n", 100000), "",
       "<script>" + repeat("x=1;", 100000)},
      {"many_lt", std::string(100000, '<'), "", std::string(100000, '<')},
      {"huge_attribute_value", "<a title=\"" + longValue + "\">t</a>", "",
       "<a title=" + longValue + ">t</a>"},
      {"cr_only_line_ends", repeat("line\r", 100000), "",
       repeat("line ", 99999) + "line"},
  };
  Optimizer optimizer;
  for (const Pathological& row : rows) {
    SCOPED_TRACE(row.name);
    Options options = parseOptions(row.options);
    Written memory = optimizeInMemory(row.input, options);
    EXPECT_EQ(memory.text.find('\r'), std::string::npos);
    EXPECT_EQ(memory.text.find('\0'), std::string::npos);
    EXPECT_TRUE(memory.text == row.expected)
        << "output of " << memory.text.size() << " bytes differs; expected "
        << row.expected.size() << " bytes";
    Written streamed = optimizeStreaming(optimizer, row.input, options,
                                         64 * 1024);
    EXPECT_EQ(streamed.result, PassResult::Ok);
    EXPECT_TRUE(streamed.text == memory.text);
    EXPECT_TRUE(streamed.chunks == memory.chunks);
  }
}

}  // namespace
}  // namespace vokra::tests
