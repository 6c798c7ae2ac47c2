// Paths on Windows: '\' separates. One trailing backslash goes whatever the
// argument: "C:\" becomes "C:", and the walk's "C:\*.*" and "C:\name" still
// name the drive's root; "\" becomes "", and "\*.*" is the current drive's.
#include "files/paths.h"

namespace vokra {

std::string childPath(const std::string& directory, std::string_view name) {
  std::string child = directory;
  child += '\\';
  child += name;
  return child;
}

std::string trimDirectoryArgument(std::string argument) {
  if (!argument.empty() && argument.back() == '\\') argument.pop_back();
  return argument;
}

}  // namespace vokra
