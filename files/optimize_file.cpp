#include "files/optimize_file.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "files/console.h"
#include "files/platform.h"
#include "files/stop_signals.h"

namespace vokra {

namespace {

constexpr std::size_t kReadBlock = std::size_t{64} * 1024;
// A large page is read and written in blocks of this size, a few of them
// in flight on each side.
constexpr std::size_t kOverlapBlock = std::size_t{256} << 10;
constexpr std::size_t kOverlapSlots = 4;

}  // namespace

// Well above the 2 MB of blocks in flight, so that peak memory stays
// below the page's size even where the pass holds a whole line of it.
std::int64_t overlappedPassFrom = std::int64_t{16} << 20;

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
// changes costs a copy of its bytes up to the first output written. Where
// more than a few megabytes wait for their output (a page of one long
// line, whose output comes only at its end) and the file can be read at
// an offset, the output is compared with the file itself instead, so the
// page is not held twice.
class SameCheck {
 public:
  SameCheck(std::string& kept, InputFile& input) : kept_(kept), input_(input) {
    kept_.clear();
  }
  ~SameCheck() {
    // A huge page is not kept in memory for the rest of the run.
    if (kept_.capacity() > kKeptCapacity) std::string().swap(kept_);
    kept_.clear();
  }

  void read(const char* data, std::size_t size) {
    read_ += size;
    if (!same_ || fromFile_) return;
    if (kept_.size() - matched_ + size > kKeptCapacity && input_.readsAt()) {
      fromFile_ = true;
      position_ = erased_ + matched_;
      std::string().swap(kept_);
      return;
    }
    kept_.append(data, size);
  }

  void wrote(std::string_view chunk) {
    if (!same_) return;
    if (fromFile_) {
      same_ = matchesFile(chunk);
      return;
    }
    if (kept_.size() - matched_ < chunk.size() ||
        std::memcmp(kept_.data() + matched_, chunk.data(), chunk.size()) != 0) {
      same_ = false;
      kept_.clear();
      return;
    }
    matched_ += chunk.size();
    if (matched_ > kKeptCapacity / 4 && matched_ * 2 > kept_.size()) {
      kept_.erase(0, matched_);
      erased_ += matched_;
      matched_ = 0;
    }
  }

  /// True when all that was read was written back, no more and no less.
  bool same() const {
    return same_ && (fromFile_ ? position_ == read_ : matched_ == kept_.size());
  }

 private:
  static constexpr std::size_t kKeptCapacity = std::size_t{4} << 20;
  static constexpr std::size_t kPiece = std::size_t{64} << 10;

  // True when `chunk` is what the file holds at `position_`, which it
  // moves past the chunk.
  bool matchesFile(std::string_view chunk) {
    if (!piece_) piece_ = std::make_unique_for_overwrite<char[]>(kPiece);
    while (!chunk.empty()) {
      const std::ptrdiff_t count =
          input_.readAt(position_, piece_.get(), std::min(chunk.size(), kPiece));
      if (count <= 0 ||
          std::memcmp(piece_.get(), chunk.data(), static_cast<std::size_t>(count)) != 0) {
        return false;
      }
      position_ += static_cast<std::uint64_t>(count);
      chunk.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
  }

  std::string& kept_;
  InputFile& input_;
  std::size_t matched_ = 0;   // bytes of kept_ the output has matched
  std::uint64_t erased_ = 0;  // matched bytes dropped from kept_'s front
  std::uint64_t read_ = 0;    // bytes read in all
  std::uint64_t position_ = 0;  // where the output stands in the file
  std::unique_ptr<char[]> piece_;
  bool fromFile_ = false;
  bool same_ = true;
};

// Reads the input in large blocks whatever the pass asks for at a time. A
// request of half a block or more goes straight into the pass's buffer,
// which saves copying each byte once more.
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
      if (capacity >= block_.size() / 2) {
        const std::ptrdiff_t count = input_.read(buffer, capacity);
        if (count > 0) check_.read(buffer, static_cast<std::size_t>(count));
        return count;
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

// The ring of blocks and the thread that reading ahead and writing behind
// both use: the thread fills or empties the slots while the pass works.
class BlockRing {
 protected:
  BlockRing() = default;
  ~BlockRing() = default;
  BlockRing(const BlockRing&) = delete;
  BlockRing& operator=(const BlockRing&) = delete;

  // Takes the slots and starts `body` on the thread; false when either
  // cannot be had, and nothing has happened then.
  template <typename Body>
  bool startThread(Body body) {
    try {
      blocks_ =
          std::make_unique_for_overwrite<char[]>(kOverlapSlots * kOverlapBlock);
      thread_ = std::thread(body);
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Ends the thread after what it is doing, waking it through `wake`.
  void stopThread(std::condition_variable& wake) {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake.notify_one();
    thread_.join();
  }

  // The slot that the `index`th block uses.
  char* slot(std::size_t index) const {
    return blocks_.get() + index % kOverlapSlots * kOverlapBlock;
  }

  std::mutex mutex_;       // guards what the pass and the thread share
  bool stopping_ = false;  // under `mutex_`

 private:
  std::unique_ptr<char[]> blocks_;
  std::thread thread_;
};

// Reads the input on a thread of its own, a few blocks ahead of the pass,
// so that the pass does not wait while the system copies the page in. The
// pass takes the blocks in order and hands each back once it has moved its
// bytes into its own buffer.
class ReadAhead : BlockRing {
 public:
  ReadAhead(InputFile& input, SameCheck& check)
      : input_(input), check_(check) {}
  ~ReadAhead() { stop(); }

  // False when the thread cannot be had; nothing has been read then.
  bool start() {
    return startThread([this] { readBlocks(); });
  }

  // As BlockReader::read.
  std::ptrdiff_t read(char* buffer, std::size_t capacity) {
    if (position_ == size_) {
      if (ended_) return last_;
      if (abandonPage()) {
        abandoned_ = true;
        return -1;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      if (holding_) {
        ++taken_;
        blockFreed_.notify_one();
      }
      blockRead_.wait(lock, [this] { return read_ > taken_; });
      const std::ptrdiff_t count = counts_[taken_ % kOverlapSlots];
      holding_ = count > 0;
      lock.unlock();
      if (count <= 0) {
        ended_ = true;
        last_ = count;
        return count;
      }
      data_ = slot(taken_);
      position_ = 0;
      size_ = static_cast<std::size_t>(count);
      check_.read(data_, size_);
    }
    const std::size_t count = std::min(capacity, size_ - position_);
    std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }

  // True when reading stopped because the run is to stop.
  bool abandoned() const { return abandoned_; }

  // Ends the thread after the read it is in, if any.
  void stop() { stopThread(blockFreed_); }

 private:
  void readBlocks() {
    for (std::size_t next = 0;; ++next) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The pass holds block `taken_` while it copies from it.
        blockFreed_.wait(
            lock, [&] { return stopping_ || next - taken_ < kOverlapSlots; });
        if (stopping_) return;
      }
      const std::ptrdiff_t count = input_.read(slot(next), kOverlapBlock);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        counts_[next % kOverlapSlots] = count;
        read_ = next + 1;
      }
      blockRead_.notify_one();
      if (count <= 0) return;  // the end, or a read error
    }
  }

  InputFile& input_;
  SameCheck& check_;
  // Shared with the thread, under `mutex_`.
  std::condition_variable blockFreed_;  // a block was handed back, or stop
  std::condition_variable blockRead_;   // a block was read
  std::ptrdiff_t counts_[kOverlapSlots] = {};
  std::size_t read_ = 0;   // blocks read so far
  std::size_t taken_ = 0;  // blocks the pass is done with
  // The pass's own.
  const char* data_ = nullptr;
  std::size_t position_ = 0;
  std::size_t size_ = 0;
  std::ptrdiff_t last_ = 0;
  bool holding_ = false;
  bool ended_ = false;
  bool abandoned_ = false;
};

// Writes the output on a thread of its own, a few blocks behind the pass,
// so that the pass does not wait while the system takes its bytes. A
// failed write is seen by the pass at its next full block, or at the end.
class WriteBehind : BlockRing {
 public:
  explicit WriteBehind(OutputFile& output) : output_(output) {}
  ~WriteBehind() { stop(); }

  // False when the thread cannot be had; nothing has been written then.
  bool start() {
    if (!startThread([this] { writeBlocks(); })) return false;
    filling_ = slot(0);
    return true;
  }

  // Takes a chunk of the pass's output; false once a write failed.
  bool write(std::string_view chunk) {
    while (!chunk.empty()) {
      const std::size_t count = std::min(chunk.size(), kOverlapBlock - filled_);
      std::memcpy(filling_ + filled_, chunk.data(), count);
      filled_ += count;
      chunk.remove_prefix(count);
      if (filled_ == kOverlapBlock && !handOver()) return false;
    }
    return true;
  }

  // Writes the rest and waits for every write; false when one failed.
  bool finish() {
    if (filled_ > 0 && !handOver()) return false;
    bool failed = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      blockWritten_.wait(lock, [this] { return failed_ || done_ == queued_; });
      failed = failed_;
    }
    stop();
    return !failed;
  }

  // Ends the thread after the write it is in, if any; what is queued
  // after that is dropped.
  void stop() { stopThread(blockQueued_); }

 private:
  // Queues the block being filled and takes the next free one.
  bool handOver() {
    std::unique_lock<std::mutex> lock(mutex_);
    sizes_[queued_ % kOverlapSlots] = filled_;
    ++queued_;
    blockQueued_.notify_one();
    blockWritten_.wait(
        lock, [this] { return failed_ || queued_ - done_ < kOverlapSlots; });
    if (failed_) return false;
    filling_ = slot(queued_);
    filled_ = 0;
    return true;
  }

  void writeBlocks() {
    for (;;) {
      std::string_view block;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        blockQueued_.wait(lock,
                          [this] { return stopping_ || done_ < queued_; });
        if (stopping_) return;
        block = {slot(done_), sizes_[done_ % kOverlapSlots]};
      }
      const bool wrote = output_.write(block);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        failed_ = !wrote;
      }
      blockWritten_.notify_one();
      if (!wrote) return;
    }
  }

  OutputFile& output_;
  // Shared with the thread, under `mutex_`.
  std::condition_variable blockQueued_;   // a block was queued, or stop
  std::condition_variable blockWritten_;  // a block was written, or failed
  std::size_t sizes_[kOverlapSlots] = {};
  std::size_t queued_ = 0;  // blocks handed to the thread
  std::size_t done_ = 0;    // blocks it has written
  bool failed_ = false;
  // The pass's own: the block it fills.
  char* filling_ = nullptr;
  std::size_t filled_ = 0;
};

// Runs the pass with the input read ahead and the output written behind.
// False, with nothing read or written, when the threads cannot be had.
bool runOverlapped(Optimizer& optimizer, InputFile& input, OutputFile& output,
                   SameCheck& check, const Options& options,
                   std::int64_t& written, bool& abandoned, PassResult& result) {
  WriteBehind writer(output);
  ReadAhead reader(input, check);
  if (!writer.start() || !reader.start()) return false;
  result = optimizer.run(
      [&reader](char* buffer, std::size_t capacity) {
        return reader.read(buffer, capacity);
      },
      [&writer, &written, &check](std::string_view chunk) {
        written += static_cast<std::int64_t>(chunk.size());
        check.wrote(chunk);
        return writer.write(chunk);
      },
      options);
  if (result == PassResult::Ok && !writer.finish()) {
    result = PassResult::WriteError;
  }
  abandoned = reader.abandoned();
  return true;
}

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
  SameCheck check(pass.echo, *input);
  std::int64_t written = 0;
  bool abandoned = false;
  PassResult result = PassResult::Ok;
  // A large page goes through three threads where there are processors
  // for them: the system's copies in and out overlap the pass.
  const bool overlap = openStamped && opened.size >= overlappedPassFrom &&
                       files.processors() > 1;
  if (!overlap || !runOverlapped(pass.optimizer, *input, *output, check,
                                 options, written, abandoned, result)) {
    BlockReader reader(*input, pass.block, check);
    result = pass.optimizer.run(
        [&reader](char* buffer, std::size_t capacity) {
          return reader.read(buffer, capacity);
        },
        [&output, &written, &check](std::string_view chunk) {
          written += static_cast<std::int64_t>(chunk.size());
          check.wrote(chunk);
          return output->write(chunk);
        },
        options);
    abandoned = reader.abandoned();
  }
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
  if (abandoned) return false;
  printError(result == PassResult::ReadError ? "Cannot read input file."
                                             : "Cannot write output file.");
  return false;
}

}  // namespace vokra
