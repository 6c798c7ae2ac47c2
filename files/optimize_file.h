// One optimizer pass from a file into a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/platform.h"
#include "optimizer/optimizer.h"

namespace vokra {

/// What a pass that worked leaves for the steps after it.
struct PassOutcome {
  /// The input, still open, so its bytes can be written out to the disk;
  /// closed once they are.
  std::unique_ptr<InputFile> input;
  /// The output file, written and closed, still locked against other runs.
  std::unique_ptr<OutputFile> output;
  /// The input as it stood when it was opened, to tell whether it changed
  /// before it is backed up or replaced; `openStamped` is false when it
  /// could not be told.
  FileStamp opened;
  bool openStamped = false;
  /// The input changed while it was read (or could not be told): the
  /// output may be that of a fragment.
  bool changedWhileRead = false;
  /// The output is byte for byte the input.
  bool unchanged = false;
  /// The bytes written to the output file: its size.
  std::int64_t written = 0;
};

/// Pages of at least this many bytes are read ahead and written behind,
/// each on a thread of its own beside the pass, where the process may run
/// on more than one processor. Tests lower it to reach that path.
extern std::int64_t overlappedPassFrom;

struct PassResources;

/// While it lives, the passes on this thread use buffers of their own,
/// kept from page to page; a worker thread holds one for its lifetime.
/// Without one, a thread uses the process's, which only one thread may.
class PassWorkspace {
 public:
  PassWorkspace();
  ~PassWorkspace();
  PassWorkspace(const PassWorkspace&) = delete;
  PassWorkspace& operator=(const PassWorkspace&) = delete;

 private:
  std::unique_ptr<PassResources> own_;
  PassResources* previous_;
};

/// Optimizes the file `inputPath` into `outputPath`, which is created or
/// truncated once the input is open and locked against other runs for as
/// long as `outcome` keeps it (when not given, until the pass returns).
/// `inputLinks` says whether the input may be read through a link (a page
/// the user named, the default) or not (one the walk found); the output
/// never is. Prints its own error line and gives false when a file cannot
/// be opened, read, written or closed, or when another run holds the output
/// file; after a read or write failure the partial output file is removed.
/// A stop signal that abandons pages (see stop_signals.h) ends the pass
/// early: the output file is removed and false is given without a message.
bool optimizeFile(const std::string& inputPath, const std::string& outputPath,
                  const Options& options, Links inputLinks = Links::Follow,
                  PassOutcome* outcome = nullptr);

/// As above; with `hiddenOutput` the output is instead a new file with a
/// short hidden name beside the input, whose path is put in `outputPath`.
bool optimizeFile(const std::string& inputPath, std::string& outputPath,
                  const Options& options, Links inputLinks,
                  PassOutcome* outcome, bool hiddenOutput);

}  // namespace vokra
