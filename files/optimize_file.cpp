#include "files/optimize_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "files/console.h"
#include "files/platform.h"

namespace vokra {

namespace {

constexpr std::size_t kReadBlock = std::size_t{64} * 1024;

// The pass and the read block live as long as the run, so a directory run
// reuses their buffers from page to page.
struct PassResources {
  Optimizer optimizer;
  std::vector<char> block = std::vector<char>(kReadBlock);
};

PassResources& resources() {
  static PassResources instance;
  return instance;
}

// Reads the input in large blocks whatever the pass asks for at a time.
class BlockReader {
 public:
  BlockReader(InputFile& input, std::vector<char>& block)
      : input_(input), block_(block) {}

  std::ptrdiff_t read(char* buffer, std::size_t capacity) {
    if (position_ == filled_) {
      std::ptrdiff_t count = input_.read(block_.data(), block_.size());
      if (count <= 0) return count;
      position_ = 0;
      filled_ = static_cast<std::size_t>(count);
    }
    std::size_t count = std::min(capacity, filled_ - position_);
    std::memcpy(buffer, block_.data() + position_, count);
    position_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }

 private:
  InputFile& input_;
  std::vector<char>& block_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

}  // namespace

bool optimizeFile(const std::string& inputPath, const std::string& outputPath,
                  const Options& options, Links inputLinks) {
  Platform& files = platform();
  std::unique_ptr<InputFile> input = files.openInput(inputPath, inputLinks);
  if (!input) {
    printError("Cannot open input file.");
    return false;
  }
  std::unique_ptr<OutputFile> output = files.openOutput(outputPath);
  if (!output) {
    printError("Cannot open output file.");
    return false;
  }
  PassResources& pass = resources();
  BlockReader reader(*input, pass.block);
  PassResult result = pass.optimizer.run(
      [&reader](char* buffer, std::size_t capacity) {
        return reader.read(buffer, capacity);
      },
      [&output](std::string_view chunk) { return output->write(chunk); },
      options);
  // A close can be the first to report that written data did not reach the
  // disk, so it counts as a write.
  if (result == PassResult::Ok && !output->close()) {
    result = PassResult::WriteError;
  }
  if (result == PassResult::Ok) return true;
  output.reset();
  files.removeFile(outputPath);
  printError(result == PassResult::ReadError ? "Cannot read input file."
                                             : "Cannot write output file.");
  return false;
}

}  // namespace vokra
