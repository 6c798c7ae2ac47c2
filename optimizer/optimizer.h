// The engine's public interface: one forward pass that makes an HTML page
// smaller. The engine does no I/O of its own; it reads and writes through the
// functions it is given, or works on memory.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vokra {

/// The engine's version, as the project's; the C header's VOKRA_VERSION_*
/// and the build check that they agree.
inline constexpr int kVersionMajor = 1;
/// Minor version.
inline constexpr int kVersionMinor = 0;
/// Patch version.
inline constexpr int kVersionPatch = 0;
/// The whole version as text.
inline constexpr std::string_view kVersion = "1.0.0";

/// The page options, one field per option letter of the command line.
struct Options {
  bool replaceStrongEm = false;      ///< r: STRONG and EM become B and I.
  bool dropClosingPLi = false;       ///< d: closing P and LI tags are dropped.
  bool smartComments = false;        ///< c: comments and unknown SSI go.
  bool capitalizeTags = false;       ///< t: tags are upper-cased.
  bool dropMetaContentType = false;  ///< m: META HTTP-EQUIV=Content-Type goes.
  bool squeezeAltSpaces = false;     ///< s: blanks and quotes leave ALT values.
  bool dropAlt = false;              ///< a: ALT attributes are dropped.
  // x: what HTML itself lets a page leave out (setXOptions sets them all).
  /// Default values go with their attribute, `name=""` is written `name`,
  /// boolean attributes are written as their name.
  bool dropDefaultAttributes = false;
  bool dropVoidSlash = false;  ///< The '/' before the '>' of a void element goes.
  bool compactCss = false;     ///< CSS in STYLE elements and style attributes is compacted.
  /// Start and end tags that HTML lets a page leave out go.
  bool dropOptionalTags = false;
  /// Character references are written as their characters where the page
  /// parses the same (characters beyond ASCII only on pages known to be UTF-8).
  bool decodeCharRefs = false;
};

/// Sets every option of the letter x.
inline void setXOptions(Options& options) {
  options.dropDefaultAttributes = true;
  options.dropVoidSlash = true;
  options.compactCss = true;
  options.dropOptionalTags = true;
  options.decodeCharRefs = true;
}

/// How a pass ended.
enum class PassResult {
  Ok,          ///< The whole input was read and all output written.
  ReadError,   ///< The read function reported an error; the pass stopped.
  WriteError,  ///< The write function reported an error; the pass stopped.
};

/// Fills `buffer` with up to `capacity` input bytes; returns how many it gave
/// (fewer than asked is fine), 0 at the end of the input, or -1 after a read
/// error. A count above `capacity` is taken as a read error.
using ReadFunction =
    std::function<std::ptrdiff_t(char* buffer, std::size_t capacity)>;

/// Takes one chunk of output; returns false after a write error.
using WriteFunction = std::function<bool(std::string_view chunk)>;

/// The state of one pass; internal to the engine.
struct OptimizerState;

/// The input side of a pass fed by Optimizer::push; internal to the engine.
struct PushedPass;

/// Runs passes, keeping its buffers from one page to the next. Optimizers
/// share nothing, so each thread may use its own; one optimizer serves one
/// pass at a time.
class Optimizer {
 public:
  Optimizer();
  ~Optimizer();
  Optimizer(const Optimizer&) = delete;
  Optimizer& operator=(const Optimizer&) = delete;

  /// Optimizes everything `read` gives into `write`, one chunk per flush.
  PassResult run(const ReadFunction& read, const WriteFunction& write,
                 const Options& options);

  /// Starts a pass whose input is handed over by push() and finish(), for
  /// callers that are given a page piece by piece. `write` gets the same
  /// chunks as run() would give it, and is kept until the pass ends.
  void begin(const Options& options, WriteFunction write);

  /// Hands the pass the next bytes of the page, which need live only during
  /// the call; chunks may be written before it returns. Ok while the pass
  /// goes on. After an error, a finished pass or without begin(), nothing
  /// is done and WriteError is returned.
  PassResult push(std::string_view data);

  /// Ends the page begun by begin() and writes the rest of the output.
  PassResult finish();

 private:
  std::unique_ptr<OptimizerState> state_;
  std::unique_ptr<PushedPass> pushed_;
};

/// Optimizes a page held in memory and returns the optimized page.
std::string optimize(std::string_view page, const Options& options = {});

/// Same, and appends each write of the output to `chunks` as its own entry.
std::string optimize(std::string_view page, const Options& options,
                     std::vector<std::string>& chunks);

}  // namespace vokra
