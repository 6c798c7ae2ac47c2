// One optimizer pass from a file into a file.
#pragma once

#include <string>

#include "optimizer/optimizer.h"

namespace vokra {

/// Optimizes the file `inputPath` into `outputPath`, which is created or
/// truncated once the input is open. Prints its own error line and gives
/// false when a file cannot be opened, read, written or closed; after a read
/// or write failure the partial output file is removed.
bool optimizeFile(const std::string& inputPath, const std::string& outputPath,
                  const Options& options);

}  // namespace vokra
