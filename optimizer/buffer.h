// A growable byte string for the pass's buffers: appends are inline and
// check capacity once, and clearing keeps the storage for the next page.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace vokra {

/// A byte string that only grows at its end and shrinks from its end.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  /// Replaces the contents with `text`.
  ByteBuffer& operator=(std::string_view text) {
    size_ = 0;
    append(text);
    return *this;
  }

  /// Appends `text`.
  ByteBuffer& operator+=(std::string_view text) {
    append(text);
    return *this;
  }

  /// Appends one byte.
  void push_back(char c) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = c;
  }

  /// Appends `text`.
  void append(std::string_view text) { append(text.data(), text.size()); }

  /// Appends `count` bytes from `bytes`.
  void append(const char* bytes, std::size_t count) {
    if (capacity_ - size_ < count) grow(size_ + count);
    char* to = data_.get() + size_;
    size_ += count;
    if (count > 32) {
      std::memcpy(to, bytes, count);
      return;
    }
    // Most appends are a few bytes: copy them in words, without a call.
    for (; count >= 8; count -= 8, to += 8, bytes += 8) std::memcpy(to, bytes, 8);
    for (; count > 0; --count) *to++ = *bytes++;
  }

  /// Removes the last byte; the buffer must not be empty.
  void pop_back() { --size_; }

  /// Cuts the buffer to `size` bytes, which must not be more than it holds.
  void resize(std::size_t size) { size_ = size; }

  /// Empties the buffer, keeping its storage.
  void clear() { size_ = 0; }

  /// The number of bytes held.
  std::size_t size() const { return size_; }
  /// True when nothing is held.
  bool empty() const { return size_ == 0; }
  /// The first byte; the buffer must not be empty.
  char front() const { return data_[0]; }
  /// The last byte; the buffer must not be empty.
  char back() const { return data_[size_ - 1]; }
  /// The byte at `index`, which must be below size().
  char operator[](std::size_t index) const { return data_[index]; }
  /// The bytes held.
  const char* data() const { return data_.get(); }
  /// The bytes held, as a view that lasts until the next change.
  operator std::string_view() const { return {data_.get(), size_}; }

 private:
  void grow(std::size_t needed) {
    std::size_t capacity = capacity_ < 64 ? 64 : capacity_ * 2;
    while (capacity < needed) capacity *= 2;
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// True when the buffer holds exactly `text`.
inline bool operator==(const ByteBuffer& buffer, std::string_view text) {
  return std::string_view(buffer) == text;
}

}  // namespace vokra
