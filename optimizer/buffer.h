// A growable byte string for the pass's buffers: appends are inline and
// check capacity once, clearing keeps the storage for the next page, and a
// large buffer can hand its storage on instead of being copied, so a page
// that is one huge tag or line is held once, not once per buffer it passes.
// The line being built lives in the storage of the output held back for the
// next chunk, right after it, so that a line joins that output in place.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace vokra {

class ChunkBuffer;

/// A byte string that grows at its end and shrinks from its end. One that a
/// ChunkBuffer holds as its line keeps its bytes in that buffer's storage.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() {
    if (host_ == nullptr) std::free(data_);
  }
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
    char* to = data_ + size_;
    size_ += count;
    if (count > 32) {
      std::memcpy(to, bytes, count);
      return;
    }
    // Most appends are a few bytes: copy them without a call, as two pieces
    // of one width that overlap in the middle.
    if (count >= 16) {
      copyEnds<16>(to, bytes, count);
    } else if (count >= 8) {
      copyEnds<8>(to, bytes, count);
    } else if (count >= 4) {
      copyEnds<4>(to, bytes, count);
    } else if (count > 0) {
      to[0] = bytes[0];
      to[count / 2] = bytes[count / 2];
      to[count - 1] = bytes[count - 1];
    }
  }

  /// Replaces the contents with the first `count` (at most 16) of the 16
  /// bytes at `bytes`.
  void assign16(const void* bytes, std::size_t count) {
    if (capacity_ < 16) grow(16);
    std::memcpy(data_, bytes, 16);
    size_ = count;
  }

  /// Makes the buffer `count` bytes longer and gives where they begin, for
  /// the caller to fill.
  char* extend(std::size_t count) {
    if (capacity_ - size_ < count) grow(size_ + count);
    char* to = data_ + size_;
    size_ += count;
    return to;
  }

  /// Makes room for `count` bytes past the end without changing the size,
  /// and gives where they begin, for the caller to write and then commit
  /// with setEnd().
  char* room(std::size_t count) {
    if (capacity_ - size_ < count) grow(size_ + count);
    return data_ + size_;
  }

  /// Ends the buffer at `end`, a place within the room that room() gave.
  void setEnd(const char* end) { size_ = static_cast<std::size_t>(end - data_); }

  /// Appends all of `from` and empties it. When `from` is the larger of the
  /// two, its storage becomes this buffer's, with this buffer's bytes put in
  /// front, so a large buffer is never held twice.
  void take(ByteBuffer& from) {
    // A line gives no storage away: it is its host's.
    if (from.size_ < kHandOverSize || from.host_ != nullptr) {
      append(from.data_, from.size_);
    } else if (host_ != nullptr) {
      takeIntoHost(from);
    } else if (from.size_ <= size_) {
      append(from.data_, from.size_);
    } else {
      from.insertFront(*this);
      std::swap(data_, from.data_);
      std::swap(size_, from.size_);
      std::swap(capacity_, from.capacity_);
    }
    from.clear();
  }

  /// Removes `count` bytes at `index`, moving what follows them.
  void erase(std::size_t index, std::size_t count) {
    std::memmove(data_ + index, data_ + index + count, size_ - index - count);
    size_ -= count;
  }

  /// Removes the last byte; the buffer must not be empty.
  void pop_back() { --size_; }

  /// Cuts the buffer to `size` bytes, which must not be more than it holds.
  void resize(std::size_t size) { size_ = size; }

  /// Empties the buffer, keeping its storage; storage that some huge page
  /// made large is given back.
  void clear() {
    size_ = 0;
    if (capacity_ > kKeptCapacity && host_ == nullptr) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
    }
  }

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
  const char* data() const { return data_; }
  /// The bytes held, as a view that lasts until the next change.
  operator std::string_view() const { return {data_, size_}; }

 private:
  friend class ChunkBuffer;

  /// Below this size a buffer is copied rather than handed over.
  static constexpr std::size_t kHandOverSize = 4096;
  /// Storage up to this size is kept across pages and tags.
  static constexpr std::size_t kKeptCapacity = 1 << 20;

  /// Copies `count` bytes, `width` to 2 * `width` of them, as the first and
  /// the last `width`.
  template <std::size_t width>
  static void copyEnds(char* to, const char* from, std::size_t count) {
    std::memcpy(to, from, width);
    std::memcpy(to + count - width, from + count - width, width);
  }

  /// Puts the bytes of `other` in front of this buffer's.
  void insertFront(const ByteBuffer& other) { insertFront(other.data_, other.size_); }

  /// Puts `count` bytes from `bytes` in front of this buffer's.
  void insertFront(const char* bytes, std::size_t count) {
    if (count == 0) return;
    if (capacity_ - size_ < count) grow(size_ + count);
    std::memmove(data_ + count, data_, size_);
    std::memcpy(data_, bytes, count);
    size_ += count;
  }

  /// take() for a line: where the host holds less than `from`, the host's
  /// storage becomes `from`'s, with the host's bytes put in front.
  void takeIntoHost(ByteBuffer& from);

  // Out of line: it is rare, and inlined it makes every append larger.
  [[gnu::noinline]] void grow(std::size_t needed) {
    if (host_ != nullptr) {
      growInHost(needed);
      return;
    }
    const std::size_t capacity = grownCapacity(capacity_, needed);
    // realloc moves large blocks without copying and leaves untouched
    // pages unused, so growing costs no second copy in memory.
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }

  /// Grows the host's storage so that this buffer, its line, has room for
  /// `needed` bytes.
  void growInHost(std::size_t needed);

  /// Finds a capacity of at least `needed` for storage of `capacity` now.
  static std::size_t grownCapacity(std::size_t capacity, std::size_t needed) {
    capacity = capacity < 64 ? 64 : capacity + capacity / 2;
    while (capacity < needed) capacity += capacity / 2;
    return capacity;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  ChunkBuffer* host_ = nullptr;  ///< The buffer whose storage holds this one's bytes.
};

/// The output held back for the next chunk and, right after it in the same
/// storage, the line being built, which `line` names: joining the line to
/// the output moves no byte, and neither does dropping the output once it
/// is written (the output then begins further on in the storage, which is
/// moved back to its front only when its end is reached). A byte put in
/// front of the line moves the shorter side along, other changes to the
/// output move the line; the line's own appends are a ByteBuffer's.
class ChunkBuffer {
 public:
  /// Makes `line`, an empty buffer with no storage of its own, this
  /// buffer's line for as long as both live.
  explicit ChunkBuffer(ByteBuffer& line) : line_(line) {
    line_.host_ = this;
    placeLine();
  }
  ~ChunkBuffer() {
    line_.host_ = nullptr;
    line_.data_ = nullptr;
    line_.size_ = line_.capacity_ = 0;
    std::free(storage_);
  }
  ChunkBuffer(const ChunkBuffer&) = delete;
  ChunkBuffer& operator=(const ChunkBuffer&) = delete;

  /// Appends one byte to the output, in front of the line.
  void push_back(char c) {
    if (line_.size_ != 0 && begin_ != 0 && size_ <= line_.size_) {
      // The output moves back by one, into storage already given up.
      std::memmove(storage_ + begin_ - 1, storage_ + begin_, size_);
      --begin_;
    } else {
      reserve(size_ + line_.size_ + 1);
      char* const line = storage_ + begin_ + size_;
      if (line_.size_ != 0) std::memmove(line + 1, line, line_.size_);
    }
    storage_[begin_ + size_++] = c;
    placeLine();
  }

  /// Removes `count` bytes of the output at `index`; the line follows.
  void erase(std::size_t index, std::size_t count) {
    char* const at = storage_ + begin_ + index;
    std::memmove(at, at + count, size_ + line_.size_ - index - count);
    size_ -= count;
    placeLine();
  }

  /// Cuts the output to `size` bytes, at most what it holds; the line follows.
  void resize(std::size_t size) {
    if (line_.size_ != 0) std::memmove(storage_ + begin_ + size, line_.data_, line_.size_);
    size_ = size;
    placeLine();
  }

  /// Drops the output, without moving the line, but for one byte in front
  /// of the line, set to `first`: the output then begins further on.
  void restartWith(char first) {
    begin_ += size_ - 1;
    size_ = 1;
    if (begin_ > kHotBytes && line_.size_ < kHotBytes) {
      // Back to the storage's front, which is still in the cache, rather
      // than on through storage the cache has long let go.
      std::memmove(storage_ + 1, storage_ + begin_ + 1, line_.size_);
      begin_ = 0;
      placeLine();
    }
    storage_[begin_] = first;
  }

  /// Makes the whole line part of the output, leaving the line empty.
  void joinLine() {
    size_ += line_.size_;
    line_.size_ = 0;
    placeLine();
  }

  /// Empties the output and the line, keeping the storage; storage that
  /// some huge page made large is given back.
  void clear() {
    begin_ = size_ = line_.size_ = 0;
    if (capacity_ > ByteBuffer::kKeptCapacity) {
      std::free(storage_);
      storage_ = nullptr;
      capacity_ = 0;
    }
    placeLine();
  }

  /// The number of bytes of output held, not counting the line.
  std::size_t size() const { return size_; }
  /// The last byte of the output; it must not be empty.
  char back() const { return storage_[begin_ + size_ - 1]; }
  /// The output's byte at `index`, which must be below size().
  char operator[](std::size_t index) const { return storage_[begin_ + index]; }
  /// The output, as a view that lasts until the next change.
  operator std::string_view() const { return {storage_ + begin_, size_}; }

 private:
  friend class ByteBuffer;

  /// Makes room for `needed` bytes of output and line together. Storage
  /// given up in front is used again first, where the bytes held fill at
  /// most half of it, so that each byte is moved back at most once for
  /// every half of the storage the pass goes on through.
  void reserve(std::size_t needed) {
    if (begin_ + needed <= capacity_) return;
    const std::size_t held = size_ + line_.size_;
    if (begin_ != 0) {
      std::memmove(storage_, storage_ + begin_, held);
      begin_ = 0;
      if (needed <= capacity_ && held <= capacity_ / 2) return;
    }
    const std::size_t capacity = ByteBuffer::grownCapacity(capacity_, needed);
    void* grown = std::realloc(storage_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    storage_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }

  /// Points the line at its place, right after the output.
  void placeLine() {
    line_.data_ = storage_ + begin_ + size_;
    line_.capacity_ = capacity_ - begin_ - size_;
  }

  /// How far on the output may begin before a restart moves a line back.
  static constexpr std::size_t kHotBytes = 4096;

  char* storage_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  ///< Where the output begins in the storage.
  std::size_t size_ = 0;   ///< How long it is.
  ByteBuffer& line_;
};

inline void ByteBuffer::takeIntoHost(ByteBuffer& from) {
  ChunkBuffer& host = *host_;
  if (from.size_ <= host.size_ + size_) {
    append(from.data_, from.size_);
    return;
  }
  from.insertFront(host.storage_ + host.begin_, host.size_ + size_);
  std::free(host.storage_);
  host.storage_ = from.data_;
  host.capacity_ = from.capacity_;
  host.begin_ = 0;
  size_ = from.size_ - host.size_;
  from.data_ = nullptr;
  from.size_ = from.capacity_ = 0;
  host.placeLine();
}

inline void ByteBuffer::growInHost(std::size_t needed) {
  host_->reserve(host_->size_ + needed);
  host_->placeLine();
}

/// True when the buffer holds exactly `text`.
inline bool operator==(const ByteBuffer& buffer, std::string_view text) {
  return std::string_view(buffer) == text;
}

}  // namespace vokra
