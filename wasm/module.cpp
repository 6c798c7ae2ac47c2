// The engine as the WebAssembly module of the npm package. JavaScript hands
// the pass the page block by block, straight into the engine's read buffer
// (readPage below: no copy of the page is held in the heap), then reads the
// result from the output buffer and calls vokra_finish. The output buffer is
// kept from one page to the next while small, and given back after a large
// page, so that the heap stays as large as the largest page needed and no
// larger.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "optimizer/optimizer.h"

/// Copies the next bytes of JavaScript's page (wasm/js/api.js sets
/// Module.vokraReadPage for each run), or the UTF-8 of its string's next
/// characters, to `buffer`: at most `capacity`, which is at least 4 (room
/// for any character), and at least one while any are left. Gives how many,
/// 0 at the end of the page.
EM_JS(std::size_t, readPage, (char* buffer, std::size_t capacity), {
  return Module['vokraReadPage'](buffer, capacity);
});

namespace {

/// Storage up to this size is kept for the next page.
constexpr std::size_t kKeptSize = 1 << 20;

/// A block of heap memory that malloc may refuse: a refusal is reported, not
/// thrown, since the module is built without exceptions.
struct Block {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  /// Makes room for `needed` bytes, keeping the bytes held; false when the
  /// heap cannot give them.
  bool reserve(std::size_t needed) {
    if (needed <= capacity) return true;
    std::size_t grown = std::max(needed, capacity + capacity / 2);
    void* moved = std::realloc(data, grown);
    if (moved == nullptr) return false;
    data = static_cast<char*>(moved);
    capacity = grown;
    return true;
  }

  /// Empties the block, giving back storage that a large page made big.
  void clear() {
    size = 0;
    if (capacity > kKeptSize) {
      std::free(data);
      data = nullptr;
      capacity = 0;
    }
  }
};

/// The least room readPage is given: a character of a string in UTF-8.
constexpr std::size_t kLeastRead = 4;

/// The page's next bytes when the engine asked for fewer than kLeastRead.
char stash[kLeastRead];
/// The bytes of `stash` not yet handed to the engine.
std::string_view stashed;

Block output;
std::unique_ptr<vokra::Optimizer> optimizer;

/// The options whose bits are set in `flags`, bit 0 to bit 6 for the letters
/// r d c t m s a, bits 7 to 11 for the five reductions of x.
vokra::Options optionsFromFlags(unsigned flags) {
  vokra::Options options;
  options.replaceStrongEm = (flags & 1u) != 0;
  options.dropClosingPLi = (flags & 2u) != 0;
  options.smartComments = (flags & 4u) != 0;
  options.capitalizeTags = (flags & 8u) != 0;
  options.dropMetaContentType = (flags & 16u) != 0;
  options.squeezeAltSpaces = (flags & 32u) != 0;
  options.dropAlt = (flags & 64u) != 0;
  options.dropDefaultAttributes = (flags & 128u) != 0;
  options.dropVoidSlash = (flags & 256u) != 0;
  options.compactCss = (flags & 512u) != 0;
  options.dropOptionalTags = (flags & 1024u) != 0;
  options.decodeCharRefs = (flags & 2048u) != 0;
  return options;
}

}  // namespace

extern "C" {

/// Optimizes the page that readPage gives, of about `size` bytes (at least
/// that many), into the output buffer with the options of `flags`. Returns
/// 0, or 1 when the heap cannot hold the pass.
EMSCRIPTEN_KEEPALIVE int vokra_run(unsigned flags, std::size_t size) {
  output.size = 0;
  stashed = {};
  // Room for the output, and for the engine's own buffers, which may hold a
  // page that is one long line or tag: the engine cannot report running out
  // of memory, so the heap is asked first whether that much is there.
  if (!output.reserve(size + size / 16 + 4096)) return 1;
  if (size > kKeptSize) {
    // Held in a volatile so that the compiler keeps the unused block.
    static void* volatile room;
    room = std::malloc(2 * size + (1 << 20));
    if (room == nullptr) return 1;
    std::free(room);
    room = nullptr;
  }
  if (!optimizer) optimizer = std::make_unique<vokra::Optimizer>();

  const auto read = [](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
    if (capacity == 0) return 0;
    if (stashed.empty() && capacity >= kLeastRead) {
      return static_cast<std::ptrdiff_t>(readPage(buffer, capacity));
    }
    // Too little room for a character of a string: it is encoded into the
    // stash, whose bytes are given out as room allows.
    if (stashed.empty()) {
      stashed = std::string_view(stash, readPage(stash, kLeastRead));
    }
    const std::size_t n = std::min(capacity, stashed.size());
    std::memcpy(buffer, stashed.data(), n);
    stashed.remove_prefix(n);
    return static_cast<std::ptrdiff_t>(n);
  };
  const auto write = [](std::string_view chunk) {
    if (!output.reserve(output.size + chunk.size())) return false;
    std::memcpy(output.data + output.size, chunk.data(), chunk.size());
    output.size += chunk.size();
    return true;
  };
  const vokra::PassResult result = optimizer->run(read, write, optionsFromFlags(flags));
  if (result == vokra::PassResult::Ok) return 0;
  output.size = 0;
  return 1;
}

/// The optimized page of the last run.
EMSCRIPTEN_KEEPALIVE const char* vokra_output() { return output.data; }

/// The size of the optimized page of the last run.
EMSCRIPTEN_KEEPALIVE std::size_t vokra_output_size() { return output.size; }

/// Ends a run: the output buffer is emptied, and given back if a large page
/// made it big.
EMSCRIPTEN_KEEPALIVE void vokra_finish() { output.clear(); }

}  // extern "C"
