// The directory walk: every page of a tree, depth first.
#pragma once

#include <string>
#include <string_view>

namespace vokra {

/// True for a page's name: at least four bytes, ending in "html" or ".htm"
/// exactly (case matters).
bool isPageName(std::string_view name);

/// What a walk meets, told in the walk's order.
class WalkVisitor {
 public:
  virtual ~WalkVisitor() = default;
  /// A page: a regular file with a page's name.
  virtual void page(const std::string& path) = 0;
  /// A directory that could not be listed; its error line is due here.
  virtual void unlisted() = 0;
};

/// Tells `visitor` every page under `path`, in the platform's listing order
/// within each directory, walking each subdirectory where it comes. Links
/// are never followed, and only regular files are pages. Hidden copies that
/// a killed run left are removed on the way. The walk ends early once a
/// stop signal came. False when `path` itself cannot be listed.
bool walkDirectory(const std::string& path, WalkVisitor& visitor);

/// Hands every page under `path` to processFile, one after the other, also
/// when one replaces a page after its directory was listed. False when
/// `path` itself cannot be listed.
bool walkDirectory(const std::string& path);

}  // namespace vokra
