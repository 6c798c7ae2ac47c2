// The two process-wide settings of a run. The command line sets them once,
// before any file is touched; the file commands and the pass only read them.
#pragma once

#include <string_view>

#include "optimizer/optimizer.h"

namespace vokra {

/// What a run does to each page.
enum class Command {
  Optimize = 0,            ///< Optimize in place, no backup (the default).
  OptimizeWithBackup = 1,  ///< Optimize and keep a backup of the page.
  Restore = 2,             ///< Copy the backup over the page; keep the backup.
  RemoveBackup = 3,        ///< Delete the backup.
  MoveBackup = 4,          ///< Copy the backup over the page, then delete it.
};

/// The command of this run.
extern Command selectedCommand;

/// The page options of this run, read by the optimizer pass.
extern Options pageOptions;

/// Sets in `options` the options of the letters of an options group without
/// its "--", such as "rdct": r d c t m in either case, s, a and x in lower case
/// only, and a clears an s before it. False at the first letter that names
/// no option; the letters before it stay set.
bool takeOptionLetters(std::string_view letters, Options& options);

}  // namespace vokra
