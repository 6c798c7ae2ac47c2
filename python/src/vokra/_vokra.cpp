// The extension module behind the vokra package: the engine on memory, with
// the interpreter lock released for the pass so that other Python threads
// run meanwhile. The Python layer (__init__.py) turns option letters and
// keyword flags into the option bits taken here.
#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "optimizer/optimizer.h"

namespace py = pybind11;

namespace {

/// Every option bit known, one per letter r d c t m s a, from bit 0 up.
constexpr unsigned kAllOptions = 0x7fu;

/// The engine's options for the bits of `bits`.
vokra::Options optionsFromBits(unsigned bits) {
  if ((bits & ~kAllOptions) != 0) {
    throw py::value_error("vokra: unknown option bits");
  }
  vokra::Options options;
  options.replaceStrongEm = (bits & (1u << 0)) != 0;
  options.dropClosingPLi = (bits & (1u << 1)) != 0;
  options.smartComments = (bits & (1u << 2)) != 0;
  options.capitalizeTags = (bits & (1u << 3)) != 0;
  options.dropMetaContentType = (bits & (1u << 4)) != 0;
  options.squeezeAltSpaces = (bits & (1u << 5)) != 0;
  options.dropAlt = (bits & (1u << 6)) != 0;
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

/// Optimizes `page` with the lock released; the caller keeps `page` alive.
std::string optimizeUnlocked(std::string_view page, const vokra::Options& options) {
  py::gil_scoped_release unlocked;
  return vokra::optimize(page, options);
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
    const std::string out =
        optimizeUnlocked({data, static_cast<std::size_t>(size)}, options);
    PyObject* text = PyUnicode_DecodeUTF8(
        out.data(), static_cast<Py_ssize_t>(out.size()), "strict");
    if (text == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(text);
  }
  const BufferView view(page);
  const std::string out = optimizeUnlocked(view.bytes(), options);
  return py::bytes(out.data(), out.size());
}

}  // namespace

PYBIND11_MODULE(_vokra, module) {
  module.doc() = "The Vokra engine; use the vokra package, not this module.";
  module.def("optimize", &optimize, py::arg("page"), py::arg("bits"),
             "Optimizes a page (bytes-like or str) with the given option bits.");
  module.attr("ALL_OPTIONS") = kAllOptions;
  module.attr("VERSION") = VOKRA_PYTHON_VERSION;
}
