// The Windows helpers of the file and command-line tests, in place of the
// POSIX ones (the build puts tests/windows first on the include path):
// temporary trees, running the real vokra.exe, and capturing what the
// program prints.
#pragma once

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/fixtures.h"

namespace vokra_test {

/// The exit status of a run that ends with -1, as Windows reports it.
inline constexpr int kCommandLineErrorStatus = -1;

/// True where a page's temporary file is itself renamed into place; on
/// Windows the page gets a copy of it, and the cleanup deletes it.
inline constexpr bool kTemporaryRenamedIntoPlace = false;

/// The attributes of `path`, or INVALID_FILE_ATTRIBUTES.
inline DWORD attributesOf(const std::string& path) {
  return GetFileAttributesA(path.c_str());
}

/// Sets the attributes of `path`, aborting the test run if it cannot.
inline void setAttributes(const std::string& path, DWORD attributes) {
  if (!SetFileAttributesA(path.c_str(), attributes)) std::abort();
}

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    for (;;) {
      fs::path candidate = fs::temp_directory_path() /
                           ("vokra-test-" + std::to_string(random()));
      if (fs::create_directory(candidate)) {
        path_ = candidate.string();
        return;
      }
    }
  }
  ~TempDir() {
    // Read-only files cannot be deleted; give every entry plain attributes.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      SetFileAttributesA(it->path().string().c_str(),
                         it->is_directory(error) ? FILE_ATTRIBUTE_DIRECTORY
                                                 : FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const {
    return path_ + "\\" + native(name);
  }

 private:
  std::string path_;
};

/// True when a read-only file refuses to be opened for writing. Wine run as
/// root keeps the mark as missing POSIX write bits, which root ignores.
inline bool readOnlyIsEnforced() {
  TempDir dir;
  const std::string probe = dir / "probe";
  writeFile(probe, "");
  setAttributes(probe, FILE_ATTRIBUTE_READONLY);
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return false;
}

/// True when something (a dangling link included) has the name `path`.
inline bool present(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found &&
         !error;
}

/// `argument` quoted for a command line, so the C runtime of the child gives
/// it back unchanged: backslashes double only before a quote.
inline std::string quoted(const std::string& argument) {
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, '\\');
  text += '"';
  return text;
}

/// The binary's path as Windows names it. A build made on a POSIX host and
/// run under Wine knows it by its POSIX path, which Wine shows on drive Z:.
inline std::string binaryPath() {
  std::string path = VOKRA_BINARY;
  if (path.starts_with("/")) path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

/// Everything the pipe `read` gives until it is closed; closes it.
inline std::string drain(HANDLE read) {
  std::string text;
  char block[4096];
  DWORD count = 0;
  while (ReadFile(read, block, sizeof block, &count, nullptr) && count > 0) {
    text.append(block, count);
  }
  CloseHandle(read);
  return text;
}

/// Runs the real `vokra.exe` with `arguments` in the directory `cwd`.
inline RunResult runVokra(const std::vector<std::string>& arguments,
                          const std::string& cwd) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    std::abort();
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  const std::string binary = binaryPath();
  std::string commandLine = quoted(binary);
  for (const std::string& argument : arguments) {
    commandLine += ' ';
    commandLine += quoted(argument);
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process;
  std::fflush(nullptr);
  if (!CreateProcessA(binary.c_str(), commandLine.data(), nullptr, nullptr,
                      TRUE, 0, nullptr, cwd.c_str(), &startup, &process)) {
    std::abort();
  }
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  RunResult result;
  // Both pipes at once, so a full one cannot stall the child.
  std::thread errors([&] { result.err = drain(errRead); });
  result.out = drain(outRead);
  errors.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.status = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

/// Everything `action` prints on standard output, in this process.
inline std::string captureStdout(const std::function<void()>& action) {
  TempDir dir;
  const std::string sinkPath = dir / "stdout";
  std::FILE* sink = std::fopen(sinkPath.c_str(), "w+b");
  if (!sink) std::abort();
  std::fflush(stdout);
  int saved = _dup(1);
  _dup2(_fileno(sink), 1);
  action();
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
  std::rewind(sink);
  std::string text;
  char block[4096];
  while (std::size_t count = std::fread(block, 1, sizeof block, sink)) {
    text.append(block, count);
  }
  std::fclose(sink);
  return text;
}

}  // namespace vokra_test
