// The directory walk: every page of a tree, depth first.
#pragma once

#include <string>
#include <string_view>

namespace vokra {

/// True for a page's name: at least four bytes, ending in "html" or ".htm"
/// exactly (case matters).
bool isPageName(std::string_view name);

/// Hands every page under `path` to processFile, in the platform's listing
/// order within each directory, walking each subdirectory where it comes.
/// Links are never followed, also when one replaces a page after its
/// directory was listed, and only regular files are pages. False when
/// `path` itself cannot be listed.
bool walkDirectory(const std::string& path);

}  // namespace vokra
