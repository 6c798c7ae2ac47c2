#include "files/optimize_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "files/console.h"
#include "files/platform.h"
#include "files/stop_signals.h"

namespace vokra {

namespace {

constexpr std::size_t kReadBlock = std::size_t{64} * 1024;

}  // namespace

// The pass and the read block live as long as their workspace, so a
// directory run reuses their buffers from page to page.
struct PassResources {
  Optimizer optimizer;
  std::vector<char> block = std::vector<char>(kReadBlock);
};

namespace {

// A plain pointer per thread (no thread-local object with a destructor,
// which some runtimes tear down badly at thread exit).
thread_local PassResources* workspace = nullptr;

PassResources& resources() {
  if (workspace) return *workspace;
  static PassResources shared;
  return shared;
}

// Reads the input in large blocks whatever the pass asks for at a time.
class BlockReader {
 public:
  BlockReader(InputFile& input, std::vector<char>& block)
      : input_(input), block_(block) {}

  std::ptrdiff_t read(char* buffer, std::size_t capacity) {
    if (position_ == filled_) {
      if (abandonPage()) {
        abandoned_ = true;
        return -1;
      }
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

  /// True when reading stopped because the run is to stop.
  bool abandoned() const { return abandoned_; }

 private:
  InputFile& input_;
  std::vector<char>& block_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool abandoned_ = false;
};

}  // namespace

PassWorkspace::PassWorkspace()
    : own_(std::make_unique<PassResources>()), previous_(workspace) {
  workspace = own_.get();
}

PassWorkspace::~PassWorkspace() { workspace = previous_; }

bool optimizeFile(const std::string& inputPath, const std::string& outputPath,
                  const Options& options, Links inputLinks,
                  PassOutcome* outcome) {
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
  std::int64_t written = 0;
  PassResult result = pass.optimizer.run(
      [&reader](char* buffer, std::size_t capacity) {
        return reader.read(buffer, capacity);
      },
      [&output, &written](std::string_view chunk) {
        written += static_cast<std::int64_t>(chunk.size());
        return output->write(chunk);
      },
      options);
  // How the input stood when reading ended, for the check that nobody
  // changed it before it is replaced.
  if (result == PassResult::Ok && outcome) {
    outcome->readStamped = input->stamp(outcome->read);
  }
  // A close can be the first to report that written data did not reach the
  // disk, so it counts as a write.
  if (result == PassResult::Ok && !output->close()) {
    result = PassResult::WriteError;
  }
  if (result == PassResult::Ok) {
    if (outcome) {
      outcome->input = std::move(input);
      outcome->output = std::move(output);
      outcome->written = written;
    }
    return true;
  }
  // Removed while still locked, so that the name we remove is our own file.
  files.removeFile(outputPath);
  output.reset();
  if (reader.abandoned()) return false;
  printError(result == PassResult::ReadError ? "Cannot read input file."
                                             : "Cannot write output file.");
  return false;
}

}  // namespace vokra
