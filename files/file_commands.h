// The file commands: what a run does to one page and its sidecar files.
#pragma once

#include <cstdint>
#include <string>

#include "files/platform.h"

namespace vokra {

/// Bytes saved by all pages optimized in this run, negative savings included.
extern std::int64_t totalSaved;

/// Carries out the selected command on the page `path`, printing each step.
/// `links` is `Follow` for a page the user named and `Refuse` for one the
/// walk found; the temporary file is never reached through a link.
/// False only when the optimizer pass failed.
bool processFile(const std::string& path, Links links);

/// The size of the file in bytes; 0 when it cannot be opened.
std::int64_t fileSize(const std::string& path, Links links);

/// Gives an existing read-only file its owner's write permission.
void clearReadOnly(const std::string& path, Links links);

/// The savings line for a page of `sizeBefore` bytes optimized to
/// `sizeAfter`, or an empty string when nothing was saved.
std::string savingsReport(std::int64_t sizeBefore, std::int64_t sizeAfter);

/// Prints the savings line and adds the saving to `totalSaved`.
void reportSavings(std::int64_t sizeBefore, std::int64_t sizeAfter);

}  // namespace vokra
