// The C interface: thin wrappers that turn the C++ engine and the file layer
// into calls with error codes. Nothing thrown gets past a function here:
// each catches std::bad_alloc as VOKRA_ERROR_OUT_OF_MEMORY and anything else
// as VOKRA_ERROR_INTERNAL.
#include "vokra/vokra.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "capi/option_bits.h"
#include "cli/run.h"
#include "files/console.h"
#include "files/file_commands.h"
#include "files/platform.h"
#include "files/settings.h"
#include "optimizer/optimizer.h"

static_assert(VOKRA_VERSION_MAJOR == vokra::kVersionMajor &&
                  VOKRA_VERSION_MINOR == vokra::kVersionMinor &&
                  VOKRA_VERSION_PATCH == vokra::kVersionPatch,
              "the C and the C++ header name different versions");

namespace {

// Runs `body`, giving its code, or the code of what it threw.
template <typename Body>
int guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return VOKRA_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return VOKRA_ERROR_INTERNAL;
  }
}

// A growing malloc'd buffer, so the result is handed over without a copy
// and freed with free().
struct OutputBuffer {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  ~OutputBuffer() { std::free(data); }

  bool reserve(std::size_t wanted) {
    if (wanted <= capacity) return true;
    std::size_t grown = capacity < 4096 ? 4096 : capacity;
    while (grown < wanted) {
      if (grown > SIZE_MAX / 2) {
        grown = wanted;
        break;
      }
      grown *= 2;
    }
    void* moved = std::realloc(data, grown);
    if (moved == nullptr) return false;
    data = static_cast<char*>(moved);
    capacity = grown;
    return true;
  }

  bool append(std::string_view chunk) {
    // One byte more for the NUL after the page.
    if (chunk.size() > SIZE_MAX - size - 1 || !reserve(size + chunk.size() + 1)) {
      return false;
    }
    std::memcpy(data + size, chunk.data(), chunk.size());
    size += chunk.size();
    return true;
  }
};

// Each thread keeps one optimizer, so its buffers serve every page the
// thread optimizes.
vokra::Optimizer& threadOptimizer() {
  thread_local vokra::Optimizer optimizer;
  return optimizer;
}

// The file layer's settings are the process's: one run at a time.
std::mutex runMutex;

}  // namespace

struct vokra_stream {
  enum class Phase { Open, Finished, Failed };
  vokra::Optimizer optimizer;
  vokra_chunk_fn onChunk = nullptr;
  void* user = nullptr;
  Phase phase = Phase::Open;
  bool busy = false;          // inside write or finish: no reentry
  bool callbackStopped = false;
  bool callbackThrew = false;
};

namespace {

// Hands `data` (or the end, when `ending`) to the stream's pass.
int feed(vokra_stream* s, std::string_view data, bool ending) {
  if (s == nullptr) return VOKRA_ERROR_INVALID_ARGUMENT;
  if (s->phase != vokra_stream::Phase::Open || s->busy) return VOKRA_ERROR_STATE;
  s->busy = true;
  const int code = guarded([&] {
    const vokra::PassResult result = ending ? s->optimizer.finish()
                                            : s->optimizer.push(data);
    if (result == vokra::PassResult::Ok) return VOKRA_OK;
    if (s->callbackThrew) return VOKRA_ERROR_INTERNAL;
    return s->callbackStopped ? VOKRA_ERROR_CALLBACK : VOKRA_ERROR_WRITE;
  });
  s->busy = false;
  if (code != VOKRA_OK) {
    // A pass cut short by an exception is in no state to go on either.
    s->phase = vokra_stream::Phase::Failed;
  } else if (ending) {
    s->phase = vokra_stream::Phase::Finished;
  }
  return code;
}

}  // namespace

extern "C" {

const char* vokra_version(void) {
  // kVersion views a string literal, so its bytes end in a NUL.
  return vokra::kVersion.data();
}

const char* vokra_error_message(int code) {
  switch (code) {
    case VOKRA_OK:
      return "no error";
    case VOKRA_ERROR_INVALID_ARGUMENT:
      return "invalid argument";
    case VOKRA_ERROR_BAD_OPTION:
      return "unknown option";
    case VOKRA_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case VOKRA_ERROR_CALLBACK:
      return "the callback asked to stop";
    case VOKRA_ERROR_STATE:
      return "the stream cannot take this call now";
    case VOKRA_ERROR_READ:
      return "reading failed";
    case VOKRA_ERROR_WRITE:
      return "writing failed";
    case VOKRA_ERROR_TARGET:
      return "the target does not exist";
    case VOKRA_ERROR_INTERNAL:
      return "internal error";
    default:
      return "unknown error code";
  }
}

int vokra_parse_options(const char* letters, unsigned* options) {
  if (letters == nullptr || options == nullptr) return VOKRA_ERROR_INVALID_ARGUMENT;
  vokra::Options parsed;
  if (!vokra::takeOptionLetters(letters, parsed)) return VOKRA_ERROR_BAD_OPTION;
  *options = vokra::bitsFromOptions(parsed);
  return VOKRA_OK;
}

int vokra_optimize(const char* page, size_t size, unsigned options, char** out,
                   size_t* out_size) {
  if (out == nullptr || out_size == nullptr) return VOKRA_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  *out_size = 0;
  if (page == nullptr && size != 0) return VOKRA_ERROR_INVALID_ARGUMENT;
  vokra::Options pageOptions;
  if (!vokra::optionsFromBits(options, pageOptions)) return VOKRA_ERROR_BAD_OPTION;
  return guarded([&] {
    OutputBuffer buffer;
    // The output is seldom longer than the page.
    if (!buffer.reserve(size + 1)) return VOKRA_ERROR_OUT_OF_MEMORY;
    std::string_view rest(page == nullptr ? "" : page, size);
    bool outOfMemory = false;
    const vokra::PassResult result = threadOptimizer().run(
        [&rest](char* into, std::size_t capacity) -> std::ptrdiff_t {
          const std::size_t n = rest.size() < capacity ? rest.size() : capacity;
          if (n != 0) std::memcpy(into, rest.data(), n);
          rest.remove_prefix(n);
          return static_cast<std::ptrdiff_t>(n);
        },
        [&buffer, &outOfMemory](std::string_view chunk) {
          outOfMemory = !buffer.append(chunk);
          return !outOfMemory;
        },
        pageOptions);
    if (outOfMemory) return VOKRA_ERROR_OUT_OF_MEMORY;
    if (result != vokra::PassResult::Ok) return VOKRA_ERROR_INTERNAL;
    buffer.data[buffer.size] = '\0';
    *out = buffer.data;
    *out_size = buffer.size;
    buffer.data = nullptr;
    return VOKRA_OK;
  });
}

void vokra_free(char* p) { std::free(p); }

int vokra_stream_new(unsigned options, vokra_chunk_fn on_chunk, void* user,
                     vokra_stream** out) {
  if (out == nullptr) return VOKRA_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (on_chunk == nullptr) return VOKRA_ERROR_INVALID_ARGUMENT;
  vokra::Options pageOptions;
  if (!vokra::optionsFromBits(options, pageOptions)) return VOKRA_ERROR_BAD_OPTION;
  return guarded([&] {
    auto* s = new vokra_stream;
    s->onChunk = on_chunk;
    s->user = user;
    try {
      s->optimizer.begin(pageOptions, [s](std::string_view chunk) {
        try {
          if (s->onChunk(s->user, chunk.data(), chunk.size()) == 0) return true;
          s->callbackStopped = true;
        } catch (...) {
          // A C++ caller's callback threw: it must not unwind the engine.
          s->callbackThrew = true;
        }
        return false;
      });
    } catch (...) {
      delete s;
      throw;
    }
    *out = s;
    return VOKRA_OK;
  });
}

int vokra_stream_write(vokra_stream* s, const char* data, size_t size) {
  if (data == nullptr && size != 0) return VOKRA_ERROR_INVALID_ARGUMENT;
  return feed(s, std::string_view(data == nullptr ? "" : data, size), false);
}

int vokra_stream_finish(vokra_stream* s) { return feed(s, {}, true); }

void vokra_stream_free(vokra_stream* s) { delete s; }

int vokra_run(const char* target, int command, unsigned options, int threads,
              vokra_message_fn on_message, void* user, vokra_run_result* result) {
  if (result != nullptr) *result = vokra_run_result{};
  if (target == nullptr || command < VOKRA_COMMAND_OPTIMIZE ||
      command > VOKRA_COMMAND_MOVE_BACKUP || threads < 0) {
    return VOKRA_ERROR_INVALID_ARGUMENT;
  }
  vokra::Options pageOptions;
  if (!vokra::optionsFromBits(options, pageOptions)) return VOKRA_ERROR_BAD_OPTION;
  // From a message function the run it is called by would wait for this
  // one, and this one for that.
  if (vokra::inMessageFunction()) return VOKRA_ERROR_STATE;
  return guarded([&] {
    const std::string path(target);
    std::lock_guard<std::mutex> lock(runMutex);
    vokra::selectedCommand = static_cast<vokra::Command>(command);
    vokra::pageOptions = pageOptions;
    vokra::totalSaved = 0;
    vokra::StepCounts counts;
    bool reached;
    {
      vokra::RoutedConsole console(on_message, user, counts);
      const unsigned workers =
          threads == 0 ? vokra::platform().processors() : static_cast<unsigned>(threads);
      reached = vokra::runTarget(path, workers);
    }
    if (result != nullptr) {
      result->pages = counts.pages;
      result->steps_done = counts.done;
      result->steps_failed = counts.failed;
      result->steps_skipped = counts.skipped;
      result->bytes_saved = vokra::totalSaved;
    }
    return reached ? VOKRA_OK : VOKRA_ERROR_TARGET;
  });
}

}  // extern "C"
