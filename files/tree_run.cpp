// The parallel directory run.
//
// The walk runs on the calling thread and numbers what it meets: pages and
// directories that cannot be listed. Workers take the numbers in order and
// run the first half of each page (the pass into its locked temporary file,
// and the write-out of its bytes), many pages at once, each going on with
// the next page as soon as one is done. One committer thread takes the
// pages in the walk's numbering as they become ready and runs their second
// halves (the batch flush when due, backup, replacement, cleanup, the
// saving) and prints each page's messages, which were gathered while it
// worked. So the console shows the same bytes as a run one page after the
// other, every step that others can see happens in that order, and two
// names of one file (hard links) are backed up and replaced one after the
// other as there. The walk stays at most a few pages per worker ahead of the
// committer, and the bytes of the pages in their passes are bounded, so
// memory stays bounded whatever the tree.
#include "files/tree_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "files/console.h"
#include "files/directory_walk.h"
#include "files/file_commands.h"
#include "files/optimize_file.h"
#include "files/platform.h"
#include "files/stop_signals.h"

namespace vokra {

namespace {

constexpr std::int64_t kPassBytes = std::int64_t{256} << 20;
constexpr unsigned kPagesPerWorker = 8;
// A batch of pages shares one full flush. It ends at this many pages, or
// bytes to flush, or once its first page has waited this long for the rest,
// so that the console keeps moving on a slow tree. Measured on ext4: beyond
// 64 pages a batch gains nothing, and 50 ms is below what a user notices.
constexpr std::size_t kBatchPages = 64;
constexpr std::int64_t kBatchBytes = std::int64_t{64} << 20;
constexpr std::chrono::milliseconds kBatchTime{50};

struct Job {
  std::uint64_t number = 0;
  bool isPage = false;  // else only its messages: a listing error
  bool started = false;
  bool ready = false;  // its first half is done
  PageJob page;
  std::string messages;
};

class TreeRun : public WalkVisitor {
 public:
  explicit TreeRun(unsigned workers)
      : window_(std::max<std::size_t>(
            {16, std::size_t{workers} * kPagesPerWorker, kBatchPages})) {
    for (unsigned i = 0; i < workers; ++i) {
      workers_.emplace_back([this] { work(); });
    }
    committer_ = std::thread([this] { commit(); });
  }

  ~TreeRun() override { finish(); }

  void page(const std::string& path) override {
    auto job = std::make_unique<Job>();
    job->isPage = true;
    job->page.path = path;
    // Listed as a regular file, but another process may swap it for a
    // link before a worker gets to it: nothing on the way may follow one.
    job->page.links = Links::Refuse;
    enqueue(std::move(job));
  }

  void unlisted() override {
    auto job = std::make_unique<Job>();
    {
      CapturedOutput capture(job->messages);
      printError("Unknown error during directory browsing.");
    }
    enqueue(std::move(job));
  }

  // No more jobs: lets the workers and the committer run out, and waits.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    queued_.notify_all();
    ready_.notify_all();
    for (std::thread& thread : workers_) thread.join();
    workers_.clear();
    if (committer_.joinable()) committer_.join();
  }

 private:
  void enqueue(std::unique_ptr<Job> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return ordered_.size() < window_; });
    job->number = numbered_++;
    toPrepare_.push_back(job.get());
    ordered_.push_back(std::move(job));
    lock.unlock();
    queued_.notify_one();
  }

  void work() {
    PassWorkspace workspace;
    for (;;) {
      Job* job = nullptr;
      std::deque<Held> closing;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        queued_.wait(lock, [&] {
          return !toPrepare_.empty() || !toClose_.empty() || closed_;
        });
        closing.swap(toClose_);
        if (!toPrepare_.empty()) {
          job = toPrepare_.front();
          toPrepare_.pop_front();
        }
      }
      closing.clear();
      if (!job) {
        if (isClosed()) return;
        continue;
      }
      // After a stop signal nothing new is started.
      job->started = stopSignal() == 0;
      if (job->isPage && job->started) {
        CapturedOutput capture(job->messages);
        prepareFile(job->page, &budget_);
      }
      bool first;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->ready = true;
        first = job == ordered_.front().get();
      }
      if (first) ready_.notify_one();
    }
  }

  bool isClosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_ && toPrepare_.empty() && toClose_.empty();
  }

  // Takes the ready pages in the walk's order, a batch at a time: one
  // flush for the batch, then each page's second half, one after the other.
  void commit() {
    std::vector<std::unique_ptr<Job>> batch;
    std::vector<PageJob*> pages;
    for (;;) {
      batch.clear();
      {
        std::unique_lock<std::mutex> lock(mutex_);
        auto frontReady = [&] {
          return !ordered_.empty() && ordered_.front()->ready;
        };
        auto drained = [&] { return closed_ && ordered_.empty(); };
        ready_.wait(lock, [&] { return frontReady() || drained(); });
        if (ordered_.empty()) return;
        const auto deadline = std::chrono::steady_clock::now() + kBatchTime;
        std::int64_t bytes = 0;
        for (;;) {
          while (frontReady() && batch.size() < kBatchPages &&
                 bytes < kBatchBytes) {
            bytes += bytesToFlush(ordered_.front()->page);
            batch.push_back(std::move(ordered_.front()));
            ordered_.pop_front();
          }
          room_.notify_all();
          // A batch that needs no flush is done at once; so is a full one.
          if (bytes == 0 || batch.size() >= kBatchPages ||
              bytes >= kBatchBytes || drained() || stopSignal() != 0) {
            break;
          }
          if (!ready_.wait_until(lock, deadline, [&] {
                return frontReady() || drained();
              })) {
            break;
          }
        }
      }
      pages.clear();
      for (const auto& job : batch) {
        if (job->isPage && job->started) pages.push_back(&job->page);
      }
      if (!stopped_ && stopSignal() == 0) {
        flushBatch(pages.data(), pages.size());
      }
      for (const auto& job : batch) takeTurn(*job);
      // The pages' inputs and locks are closed by a worker: the last close
      // of a replaced page frees its old file, which can wait for the file
      // system's journal, and the committer must not.
      bool closing = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& job : batch) {
          if (job->page.pass.input || job->page.lock || job->page.copy) {
            toClose_.push_back({std::move(job->page.pass.input),
                                std::move(job->page.copy),
                                std::move(job->page.lock)});
            closing = true;
          }
        }
      }
      if (closing) queued_.notify_one();
    }
  }

  // The second half of `job`, or its undoing once the run has stopped.
  // Only the committer runs this, one page after the other.
  void takeTurn(Job& job) {
    if (stopped_ || !job.started) {
      discardFile(job.page);
      stopped_ = true;
      return;
    }
    if (job.isPage && job.page.abandoned) {
      // What the walk one page after the other would have printed when the
      // signal came in this page's pass.
      printNow(job.messages);
      stopped_ = true;
      return;
    }
    if (job.isPage) {
      CapturedOutput capture(job.messages);
      finishFile(job.page);
    }
    printNow(job.messages);
  }

  const std::size_t window_;
  PassBudget budget_{kPassBytes};
  std::mutex mutex_;
  std::condition_variable queued_, ready_, room_;
  // Every job not yet committed, in the walk's order, and those of them
  // that no worker has taken yet.
  std::deque<std::unique_ptr<Job>> ordered_;
  std::deque<Job*> toPrepare_;
  // Inputs and locks of committed pages, for a worker to let go.
  struct Held {
    std::unique_ptr<InputFile> input;
    std::unique_ptr<PendingCopy> copy;
    std::unique_ptr<PageLock> lock;
  };
  std::deque<Held> toClose_;
  std::uint64_t numbered_ = 0;
  bool closed_ = false;
  bool stopped_ = false;  // the committer's own
  std::vector<std::thread> workers_;
  std::thread committer_;
};

}  // namespace

bool runTree(const std::string& path, unsigned workers) {
  TreeRun run(workers < 1 ? 1 : workers);
  bool listed = walkDirectory(path, run);
  run.finish();
  return listed;
}

}  // namespace vokra
