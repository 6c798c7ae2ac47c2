#include "files/optimize_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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
  std::string echo;  // see SameCheck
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

// Tells whether the output is byte for byte the input, so that a page
// that is already optimized need not be rewritten. The input read so far
// and not yet matched is kept until the output reaches it; the first byte
// that differs ends the check, and with it the keeping, so a page that
// changes costs a copy of its bytes up to the first output written.
class SameCheck {
 public:
  explicit SameCheck(std::string& kept) : kept_(kept) { kept_.clear(); }
  ~SameCheck() {
    // A huge page is not kept in memory for the rest of the run.
    if (kept_.capacity() > kKeptCapacity) std::string().swap(kept_);
    kept_.clear();
  }

  void read(const char* data, std::size_t size) {
    if (same_) kept_.append(data, size);
  }

  void wrote(std::string_view chunk) {
    if (!same_) return;
    if (kept_.size() - matched_ < chunk.size() ||
        std::memcmp(kept_.data() + matched_, chunk.data(), chunk.size()) != 0) {
      same_ = false;
      kept_.clear();
      return;
    }
    matched_ += chunk.size();
    if (matched_ > kKeptCapacity / 4 && matched_ * 2 > kept_.size()) {
      kept_.erase(0, matched_);
      matched_ = 0;
    }
  }

  /// True when all that was read was written back, no more and no less.
  bool same() const { return same_ && matched_ == kept_.size(); }

 private:
  static constexpr std::size_t kKeptCapacity = std::size_t{4} << 20;
  std::string& kept_;
  std::size_t matched_ = 0;
  bool same_ = true;
};

// Reads the input in large blocks whatever the pass asks for at a time.
class BlockReader {
 public:
  BlockReader(InputFile& input, std::vector<char>& block, SameCheck& check)
      : input_(input), block_(block), check_(check) {}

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
      check_.read(block_.data(), filled_);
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
  SameCheck& check_;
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
  std::string path = outputPath;
  return optimizeFile(inputPath, path, options, inputLinks, outcome, false);
}

bool optimizeFile(const std::string& inputPath, std::string& outputPath,
                  const Options& options, Links inputLinks,
                  PassOutcome* outcome, bool hiddenOutput) {
  Platform& files = platform();
  std::unique_ptr<InputFile> input = files.openInput(inputPath, inputLinks);
  if (!input) {
    printError("Cannot open input file.");
    return false;
  }
  // How the page stands as it is opened: the text read must be all of
  // this, or the page is not replaced.
  FileStamp opened;
  const bool openStamped = input->openedStamp(opened);
  std::unique_ptr<OutputFile> output =
      hiddenOutput ? files.openHiddenOutput(inputPath, outputPath)
                   : files.openOutput(outputPath);
  if (!output) {
    printError("Cannot open output file.");
    return false;
  }
  PassResources& pass = resources();
  SameCheck check(pass.echo);
  BlockReader reader(*input, pass.block, check);
  std::int64_t written = 0;
  PassResult result = pass.optimizer.run(
      [&reader](char* buffer, std::size_t capacity) {
        return reader.read(buffer, capacity);
      },
      [&output, &written, &check](std::string_view chunk) {
        written += static_cast<std::int64_t>(chunk.size());
        check.wrote(chunk);
        return output->write(chunk);
      },
      options);
  // A file cut short or rewritten while it was read gives the text of a
  // fragment; the stamp at the end tells.
  FileStamp read;
  const bool changed =
      !openStamped || !input->stamp(read) || !read.unchangedFrom(opened);
  // A close can be the first to report that written data did not reach the
  // disk, so it counts as a write.
  if (result == PassResult::Ok && !output->close()) {
    result = PassResult::WriteError;
  }
  if (result == PassResult::Ok) {
    if (outcome) {
      outcome->opened = opened;
      outcome->openStamped = openStamped;
      outcome->changedWhileRead = changed;
      outcome->unchanged = !changed && check.same();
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
