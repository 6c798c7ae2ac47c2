// The extension module behind the vokra package: the engine on memory and
// pushed in pieces, and the C interface's whole run, each with the
// interpreter lock released for the work so that other Python threads run
// meanwhile. The Python layer (__init__.py) turns option letters and keyword
// flags into the option bits taken here, and error codes into exceptions.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capi/option_bits.h"
#include "optimizer/optimizer.h"
#include "vokra/vokra.h"

namespace py = pybind11;

namespace {

/// Every option bit known: one per letter r d c t m s a from bit 0 up, then
/// the three of x.
constexpr unsigned kAllOptions = VOKRA_OPTION_ALL;

/// The engine's options for the bits of `bits`.
vokra::Options optionsFromBits(unsigned bits) {
  vokra::Options options;
  if (!vokra::optionsFromBits(bits, options)) {
    throw py::value_error("vokra: unknown option bits");
  }
  return options;
}

/// A contiguous read-only view of a bytes-like object, released on scope
/// exit. While it is held a bytearray cannot be resized, so the bytes stay
/// put while the lock is released.
class BufferView {
 public:
  explicit BufferView(py::handle object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      PyErr_Clear();
      throw py::type_error(
          "vokra: the page must be bytes, a bytes-like object or str, not " +
          std::string(Py_TYPE(object.ptr())->tp_name));
    }
  }
  ~BufferView() { PyBuffer_Release(&view_); }
  BufferView(const BufferView&) = delete;
  BufferView& operator=(const BufferView&) = delete;

  /// The viewed bytes.
  std::string_view bytes() const {
    return {static_cast<const char*>(view_.buf),
            static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

/// Pages up to this size go through the thread's own optimizer, whose
/// buffers then serve the thread's next page; a larger page gets an
/// optimizer of its own, so that its buffers are not kept.
constexpr std::size_t kKeptPageSize = 16u << 20;

/// Runs one pass over `page` with the lock released, each chunk to `write`.
/// The caller keeps `page` alive.
template <typename Write>
void passUnlocked(std::string_view page, const vokra::Options& options, Write&& write) {
  py::gil_scoped_release unlocked;
  thread_local vokra::Optimizer kept;
  std::unique_ptr<vokra::Optimizer> own;
  if (page.size() > kKeptPageSize) own = std::make_unique<vokra::Optimizer>();
  vokra::Optimizer& optimizer = own ? *own : kept;
  optimizer.run(
      [&page](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        const std::size_t n = std::min(capacity, page.size());
        page.copy(buffer, n);
        page.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
      },
      [&write](std::string_view chunk) {
        write(chunk);
        return true;
      },
      options);
}

/// The optimized page as a new bytes object. The output is written straight
/// into a bytes object as large as the page, made before the pass; output
/// beyond that (a page that grows) waits in a string until the end.
py::object optimizeToBytes(std::string_view page, const vokra::Options& options) {
  PyObject* out = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(page.size()));
  if (out == nullptr) throw py::error_already_set();
  auto held = py::reinterpret_steal<py::object>(out);
  char* const at = PyBytes_AS_STRING(out);
  std::size_t size = 0;
  std::string beyond;
  passUnlocked(page, options, [&](std::string_view chunk) {
    if (beyond.empty() && chunk.size() <= page.size() - size) {
      std::memcpy(at + size, chunk.data(), chunk.size());
      size += chunk.size();
    } else {
      beyond.append(chunk);
    }
  });
  if (beyond.empty()) {
    held.release();
    if (_PyBytes_Resize(&out, static_cast<Py_ssize_t>(size)) != 0) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(out);
  }
  PyObject* whole = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size + beyond.size()));
  if (whole == nullptr) throw py::error_already_set();
  std::memcpy(PyBytes_AS_STRING(whole), at, size);
  std::memcpy(PyBytes_AS_STRING(whole) + size, beyond.data(), beyond.size());
  return py::reinterpret_steal<py::object>(whole);
}

/// The optimized page: bytes for any bytes-like page, str for str (optimized
/// as its UTF-8 bytes).
py::object optimize(py::handle page, unsigned bits) {
  const vokra::Options options = optionsFromBits(bits);
  if (PyUnicode_Check(page.ptr())) {
    Py_ssize_t size = 0;
    // The UTF-8 form is cached in the str object, which the caller holds.
    const char* data = PyUnicode_AsUTF8AndSize(page.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    // The UTF-8 output gathers in the thread's own buffer, kept while small,
    // before it is decoded into the new str.
    thread_local std::string kept;
    std::string own;
    std::string& out = static_cast<std::size_t>(size) > kKeptPageSize ? own : kept;
    out.clear();
    passUnlocked({data, static_cast<std::size_t>(size)}, options,
                 [&out](std::string_view chunk) { out.append(chunk); });
    PyObject* text = PyUnicode_DecodeUTF8(
        out.data(), static_cast<Py_ssize_t>(out.size()), "strict");
    if (out.capacity() > kKeptPageSize) std::string().swap(out);
    if (text == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(text);
  }
  const BufferView view(page);
  return optimizeToBytes(view.bytes(), options);
}

/// A page pushed in pieces through the engine's push interface. The chunks
/// the engine writes while the lock is released are kept here and handed to
/// Python as bytes once it is taken again. After finish() the next write
/// starts the next page, on the same buffers.
class Stream {
 public:
  explicit Stream(unsigned bits) : options_(optionsFromBits(bits)) {}

  /// Pushes the next piece of the page; gives the chunks it completed.
  py::list write(py::handle data) {
    if (PyUnicode_Check(data.ptr())) {
      throw py::type_error("vokra: Optimizer takes bytes, not str");
    }
    const BufferView view(data);
    return step([this, &view] {
      if (!begun_) begin();
      return optimizer_.push(view.bytes());
    });
  }

  /// Ends the page; gives the rest of its chunks.
  py::list finish() {
    return step([this] {
      // A page with no bytes still makes a pass, as an empty file does.
      if (!begun_) begin();
      begun_ = false;
      return optimizer_.finish();
    });
  }

 private:
  void begin() {
    optimizer_.begin(options_, [this](std::string_view chunk) {
      pending_.emplace_back(chunk);
      return true;
    });
    begun_ = true;
  }

  /// Runs `action` on the engine with the lock released, one caller at a
  /// time, and gives the chunks written meanwhile.
  template <typename Action>
  py::list step(Action action) {
    if (busy_) {
      throw py::value_error("vokra: the Optimizer is in use by another thread");
    }
    if (broken_) {
      throw py::value_error("vokra: the Optimizer failed earlier and cannot go on");
    }
    busy_ = true;
    vokra::PassResult result = vokra::PassResult::Ok;
    try {
      py::gil_scoped_release unlocked;
      result = action();
    } catch (...) {
      // Out of memory in the pass: the page is lost, and so is the pass.
      busy_ = false;
      broken_ = true;
      pending_.clear();
      throw;
    }
    busy_ = false;
    py::list chunks;
    for (const std::string& chunk : pending_) {
      chunks.append(py::bytes(chunk.data(), chunk.size()));
    }
    pending_.clear();
    if (result != vokra::PassResult::Ok) {
      broken_ = true;
      throw std::runtime_error("vokra: the pass failed");
    }
    return chunks;
  }

  vokra::Optimizer optimizer_;
  vokra::Options options_;
  std::vector<std::string> pending_;
  bool begun_ = false;
  bool busy_ = false;
  bool broken_ = false;
};

/// What a run's message function needs: the text so far, and the Python
/// function that wants each piece as it comes, with the first exception it
/// raised (the run itself cannot be stopped from a message function).
struct RunMessages {
  std::string text;
  py::object callback;
  std::unique_ptr<py::error_already_set> raised;
};

/// The message function handed to vokra_run; called without the lock.
void onRunMessage(void* user, const char* text, std::size_t size) {
  auto* messages = static_cast<RunMessages*>(user);
  messages->text.append(text, size);
  if (messages->callback.is_none()) return;
  py::gil_scoped_acquire locked;
  if (messages->raised) return;
  try {
    PyObject* piece = PyUnicode_DecodeFSDefaultAndSize(text, static_cast<Py_ssize_t>(size));
    if (piece == nullptr) throw py::error_already_set();
    messages->callback(py::reinterpret_steal<py::object>(piece));
  } catch (py::error_already_set& error) {
    messages->raised = std::make_unique<py::error_already_set>(std::move(error));
  }
}

/// Runs `command` on `target` through vokra_run; gives the code, the whole
/// console text as bytes and the five counts.
py::tuple run(const py::bytes& target, int command, unsigned bits, int threads,
              py::object onMessage) {
  std::string path = target;
  if (path.find('\0') != std::string::npos) {
    throw py::value_error("vokra: embedded null byte in the path");
  }
  RunMessages messages;
  messages.callback = std::move(onMessage);
  vokra_run_result result{};
  int code;
  {
    py::gil_scoped_release unlocked;
    code = vokra_run(path.c_str(), command, bits, threads, onRunMessage, &messages, &result);
  }
  if (messages.raised) throw *messages.raised;
  return py::make_tuple(code, py::bytes(messages.text), result.pages, result.steps_done,
                        result.steps_failed, result.steps_skipped, result.bytes_saved);
}

/// The option bits for `letters` as the C interface reads them, or None.
py::object parseOptions(const std::string& letters) {
  unsigned bits = 0;
  if (letters.find('\0') != std::string::npos ||
      vokra_parse_options(letters.c_str(), &bits) != VOKRA_OK) {
    return py::none();
  }
  return py::int_(bits);
}

}  // namespace

PYBIND11_MODULE(_vokra, module) {
  module.doc() = "The Vokra engine; use the vokra package, not this module.";
  module.def("optimize", &optimize, py::arg("page"), py::arg("bits"),
             "Optimizes a page (bytes-like or str) with the given option bits.");
  py::class_<Stream>(module, "Stream")
      .def(py::init<unsigned>(), py::arg("bits"))
      .def("write", &Stream::write, py::arg("data"),
           "Pushes the next piece of the page; gives the chunks completed.")
      .def("finish", &Stream::finish, "Ends the page; gives the rest of the chunks.");
  module.def("run", &run, py::arg("target"), py::arg("command"), py::arg("bits"),
             py::arg("threads"), py::arg("on_message"),
             "Runs a command on a page or tree through vokra_run.");
  module.def("parse_options", &parseOptions, py::arg("letters"),
             "The option bits for letters as vokra_parse_options reads them, or None.");
  module.def("error_message", &vokra_error_message, py::arg("code"),
             "The C interface's text for an error code.");
  module.attr("ALL_OPTIONS") = kAllOptions;
  module.attr("VERSION") = vokra_version();
  for (const auto& [name, code] :
       {std::pair{"OK", VOKRA_OK}, {"ERROR_INVALID_ARGUMENT", VOKRA_ERROR_INVALID_ARGUMENT},
        {"ERROR_BAD_OPTION", VOKRA_ERROR_BAD_OPTION},
        {"ERROR_OUT_OF_MEMORY", VOKRA_ERROR_OUT_OF_MEMORY},
        {"ERROR_STATE", VOKRA_ERROR_STATE}, {"ERROR_TARGET", VOKRA_ERROR_TARGET}}) {
    module.attr(name) = static_cast<int>(code);
  }
}
