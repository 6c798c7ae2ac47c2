// What two runs at once may leave of a page and its backup: each command
// changes that state one way, and two runs over one tree must leave every
// page as one of them after the other would, or as one of them alone where
// the other said "Failed." for that page.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vokra_test {

/// What a page or a backup holds.
enum class Text { None, Original, Optimized, Other };

/// A page and its backup.
struct PageState {
  Text page = Text::Original;
  Text backup = Text::None;
  bool operator==(const PageState&) const = default;
};

/// The arguments of a run of `command` ("" for none) over `target`.
inline std::vector<std::string> commandArguments(const std::string& target,
                                                 std::string_view command) {
  std::vector<std::string> words = {target};
  if (!command.empty()) words.emplace_back(command);
  return words;
}

/// What `command` ("" for none) does to `state` when it runs alone, on a
/// page whose optimized text optimizes to itself.
inline PageState afterCommand(std::string_view command, PageState state) {
  if (command.empty()) {
    state.page = Text::Optimized;
  } else if (command == "-b") {
    if (state.backup == Text::None) state.backup = state.page;
    state.page = Text::Optimized;
  } else if (command == "-r") {
    if (state.backup != Text::None) state.page = state.backup;
  } else if (command == "-d") {
    state.backup = Text::None;
  } else if (command == "-m") {
    if (state.backup != Text::None) state.page = state.backup;
    state.backup = Text::None;
  }
  return state;
}

/// The states two runs of `early` and `late` may leave from `start`, given
/// whether each said "Failed." for the page.
inline std::vector<PageState> allowedStates(std::string_view early,
                                            std::string_view late,
                                            PageState start, bool earlyFailed,
                                            bool lateFailed) {
  if (earlyFailed && lateFailed) return {start};
  if (earlyFailed) return {afterCommand(late, start)};
  if (lateFailed) return {afterCommand(early, start)};
  return {afterCommand(late, afterCommand(early, start)),
          afterCommand(early, afterCommand(late, start))};
}

/// What `now` holds of a page with these two texts.
inline Text textOf(const std::optional<std::string>& now,
                   const std::string& original, const std::string& optimized) {
  if (!now) return Text::None;
  if (*now == original) return Text::Original;
  if (*now == optimized) return Text::Optimized;
  return Text::Other;
}

/// A run's output split into the blocks of its pages (named as the run
/// prints them), by the page each block's first line names.
inline std::map<std::string, std::string> blocksByPage(
    const std::string& out, const std::vector<std::string>& names) {
  static constexpr std::string_view kOpenings[] = {
      "Optimizing to file: ", "Restoring original file: ",
      "Removing backup file: ", "Moving backup to original location: "};
  std::map<std::string, std::string> blocks;
  std::string* current = nullptr;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size() - 1;
    std::string_view line(out.data() + at, end - at);
    for (std::string_view opening : kOpenings) {
      if (!line.starts_with(opening)) continue;
      std::string_view rest = line.substr(opening.size());
      for (const std::string& name : names) {
        if (rest.starts_with(name + " ") ||
            rest.starts_with(name + ".Vokra.")) {
          current = &blocks[name];
        }
      }
    }
    if (current) current->append(out, at, end + 1 - at);
    at = end + 1;
  }
  return blocks;
}

/// True when the block says "Failed." anywhere.
inline bool saysFailed(const std::string& block) {
  return block.find("Failed.") != std::string::npos;
}

}  // namespace vokra_test
