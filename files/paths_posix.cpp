// Paths on POSIX systems: '/' separates, and "/" alone is the root, which
// keeps its slash (an empty path would name nothing).
#include "files/paths.h"

namespace vokra {

std::string childPath(const std::string& directory, std::string_view name) {
  std::string child = directory;
  child += '/';
  child += name;
  return child;
}

std::string trimDirectoryArgument(std::string argument) {
  if (argument.size() > 1 && argument.back() == '/') argument.pop_back();
  return argument;
}

}  // namespace vokra
