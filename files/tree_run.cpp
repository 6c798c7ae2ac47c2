// The parallel directory run.
//
// The walk runs on the calling thread and numbers what it meets: pages and
// directories that cannot be listed. Workers take the numbers in order and
// run the first half of each page (the pass into its locked temporary file,
// and the write-out of its bytes), many pages at once. Then each waits for
// its turn: the second halves (the batch flush when due, backup,
// replacement, cleanup, the saving) and the printing of the page's
// messages, which were gathered while it worked, happen one page at a time
// in the walk's numbering. So the console shows the same bytes as a run one
// page after the other, and two names of one file (hard links) are backed
// up and replaced one after the other as there. The walk stays at most a
// few pages per worker ahead of the turns, and the bytes of the pages in
// their passes are bounded, so memory stays bounded whatever the tree.
#include "files/tree_run.h"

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
#include "files/stop_signals.h"

namespace vokra {

namespace {

constexpr std::int64_t kPassBytes = std::int64_t{256} << 20;
constexpr unsigned kPagesPerWorker = 4;

struct Job {
  std::uint64_t number = 0;
  bool isPage = false;  // else only its messages: a listing error
  bool started = false;
  PageJob page;
  std::string messages;
};

class TreeRun : public WalkVisitor {
 public:
  explicit TreeRun(unsigned workers)
      : window_(workers * kPagesPerWorker < 8 ? 8
                                              : workers * kPagesPerWorker) {
    for (unsigned i = 0; i < workers; ++i) {
      threads_.emplace_back([this] { work(); });
    }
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

  // No more jobs: lets the workers run out and waits for them.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  void enqueue(std::unique_ptr<Job> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return numbered_ - finished_ < window_; });
    job->number = numbered_++;
    queue_.push_back(std::move(job));
    lock.unlock();
    queued_.notify_one();
  }

  void work() {
    PassWorkspace workspace;
    for (;;) {
      std::unique_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        queued_.wait(lock, [&] { return !queue_.empty() || closed_; });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // After a stop signal nothing new is started.
      job->started = stopSignal() == 0;
      if (job->isPage && job->started) {
        CapturedOutput capture(job->messages);
        prepareFile(job->page, &budget_);
      }
      std::unique_lock<std::mutex> lock(mutex_);
      turn_.wait(lock, [&] { return finished_ == job->number; });
      // Our turn: no other job is in this part, and the mutex handed over
      // what the earlier turns did.
      bool stopped = stopped_;
      lock.unlock();
      takeTurn(*job, stopped);
      lock.lock();
      ++finished_;
      lock.unlock();
      turn_.notify_all();
      room_.notify_one();
    }
  }

  // The second half of `job`, or its undoing once the run has stopped.
  void takeTurn(Job& job, bool stopped) {
    if (stopped || !job.started) {
      discardFile(job.page);
      setStopped();
      return;
    }
    if (job.isPage && job.page.abandoned) {
      // What the walk one page after the other would have printed when the
      // signal came in this page's pass.
      printNow(job.messages);
      setStopped();
      return;
    }
    if (job.isPage) {
      CapturedOutput capture(job.messages);
      finishFile(job.page);
    }
    printNow(job.messages);
  }

  void setStopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }

  const std::uint64_t window_;
  PassBudget budget_{kPassBytes};
  std::mutex mutex_;
  std::condition_variable queued_, turn_, room_;
  std::deque<std::unique_ptr<Job>> queue_;
  std::uint64_t numbered_ = 0;
  std::uint64_t finished_ = 0;
  bool closed_ = false;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

bool runTree(const std::string& path, unsigned workers) {
  TreeRun run(workers < 1 ? 1 : workers);
  bool listed = walkDirectory(path, run);
  run.finish();
  return listed;
}

}  // namespace vokra
