// Fuzz target over the engine. An input is a small header and the page:
//
//   byte 0        the options, one bit per option letter (r d c t m s a x)
//   byte 1        how many read sizes follow, modulo 16; none means reads of
//                 the whole block the engine asks for
//   2 bytes each  the read sizes, little-endian, plus one: 1 byte to 64 KB
//   the rest      the page
//
// The page is read in chunks of those sizes, taken in turn, so that even a
// short page crosses read blocks anywhere, and a long one meets the engine's
// own block size. Beyond not crashing, it checks what must hold for every
// page.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "files/optimize_file.h"
#include "optimizer/optimizer.h"
#include "optimizer/reference.h"
#include "tests/support/option_letters.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

/// The input taken apart: options, read sizes and page.
struct Input {
  vokra::Options options;
  std::vector<std::size_t> readSizes;
  std::string_view page;
};

Input parse(const std::uint8_t* data, std::size_t size) {
  Input input;
  std::size_t at = 0;
  input.options = vokra::tests::optionsFromBits(size > at ? data[at++] : 0u);
  const std::size_t count = size > at ? data[at++] % 16u : 0u;
  for (std::size_t i = 0; i < count && size - at >= 2; ++i, at += 2) {
    input.readSizes.push_back(
        (static_cast<std::size_t>(data[at]) | static_cast<std::size_t>(data[at + 1]) << 8) + 1);
  }
  input.page = std::string_view(reinterpret_cast<const char*>(data + at), size - at);
  return input;
}

/// A pass over the page read in chunks of the given sizes, in turn; each
/// chunk written is appended to `chunks`.
std::string throughReads(const Input& input, std::vector<std::string>& chunks) {
  std::string_view rest = input.page;
  std::size_t turn = 0;
  const auto read = [&](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
    std::size_t wanted = capacity;
    if (!input.readSizes.empty()) {
      wanted = std::min(wanted, input.readSizes[turn++ % input.readSizes.size()]);
    }
    const std::size_t n = std::min(wanted, rest.size());
    if (n > 0) std::memcpy(buffer, rest.data(), n);
    rest.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
  };
  std::string output;
  const auto write = [&](std::string_view chunk) {
    output += chunk;
    chunks.emplace_back(chunk);
    return true;
  };
  vokra::Optimizer optimizer;
  check(optimizer.run(read, write, input.options) == vokra::PassResult::Ok,
        "pass over reads succeeds");
  check(rest.empty(), "pass reads the whole page");
  return output;
}

/// A page through the file entry point, by way of two files in a directory
/// of this process's own.
std::string throughFiles(std::string_view page, const vokra::Options& options) {
  static const std::string directory = [] {
    char pattern[] = "/tmp/vokra-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    check(made != nullptr, "temporary directory");
    return std::string(made);
  }();
  static const std::string input = directory + "/page.html";
  static const std::string output = input + ".out";
  // A long run starts many processes: each takes its files away at exit.
  static const bool cleanupRegistered = std::atexit([] {
    std::remove(output.c_str());
    std::remove(input.c_str());
    rmdir(directory.c_str());
  }) == 0;
  (void)cleanupRegistered;
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(page.data(), static_cast<std::streamsize>(page.size()));
  }
  check(vokra::optimizeFile(input, output, options), "file pass succeeds");
  std::ifstream file(output, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Input input = parse(data, size);
  const std::string_view page = input.page;
  const vokra::Options& options = input.options;

  std::vector<std::string> chunks;
  const std::string output = vokra::optimize(page, options, chunks);
  check(output.find('\r') == std::string::npos, "no carriage return");
  check(output.find('\0') == std::string::npos, "no NUL byte");
  std::string joined;
  for (const std::string& chunk : chunks) {
    check(!chunk.empty(), "no empty chunk");
    joined += chunk;
  }
  check(joined == output, "chunks make the output");

  std::vector<std::string> referenceChunks;
  check(vokra::optimizeStepByStep(page, options, &referenceChunks) == output,
        "runs give the step-by-step output");
  check(referenceChunks == chunks, "runs give the step-by-step chunks");

  // Where the reads end must not matter.
  std::vector<std::string> readChunks;
  check(throughReads(input, readChunks) == output, "reads of any size give the same bytes");
  check(readChunks == chunks, "reads of any size give the same chunks");

  check(throughFiles(page, options) == output, "file pass gives the same bytes");
  return 0;
}
