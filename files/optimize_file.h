// One optimizer pass from a file into a file.
#pragma once

#include <string>

#include "files/platform.h"
#include "optimizer/optimizer.h"

namespace vokra {

/// Optimizes the file `inputPath` into `outputPath`, which is created or
/// truncated once the input is open. `inputLinks` says whether the input may
/// be read through a link (a page the user named, the default) or not (one
/// the walk found); the output never is. Prints its own error line
/// and gives false when a file cannot be opened, read, written or closed;
/// after a read or write failure the partial output file is removed.
bool optimizeFile(const std::string& inputPath, const std::string& outputPath,
                  const Options& options, Links inputLinks = Links::Follow);

}  // namespace vokra
