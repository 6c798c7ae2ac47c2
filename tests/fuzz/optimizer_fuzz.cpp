// Fuzz target over the engine. The first byte picks the options, so every
// combination is reached; the rest is the page. Beyond not crashing, it
// checks what must hold for every page.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

/// A page through the file entry point, by way of two files in a directory
/// of this process's own.
std::string throughFiles(std::string_view page, const vokra::Options& options) {
  static const std::string directory = [] {
    char pattern[] = "/tmp/vokra-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    check(made != nullptr, "temporary directory");
    return std::string(made);
  }();
  const std::string input = directory + "/page.html";
  const std::string output = input + ".out";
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
  const vokra::Options options = vokra::tests::optionsFromBits(data[0]);
  const std::string_view page(reinterpret_cast<const char*>(data + 1), size - 1);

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

  check(throughFiles(page, options) == output, "file pass gives the same bytes");
  return 0;
}
