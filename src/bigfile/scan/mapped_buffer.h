// A growable byte buffer in memory mapped for it alone rather than taken from the allocator,
// for the multi-megabyte blocks of large-document scans (Replace All's new text of a chunk,
// the bytes a sequential walk reads): only the bytes written become resident, the whole of it
// goes back to the system when it is dropped, and it starts on a page boundary. Large blocks
// from the allocator stay resident in its per-thread heaps once freed and are then resident
// to their full reserved size when reused, which pushed a scan's memory past its window.
// One thread at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace ombrix::bigfile {

class MappedBuffer {
 public:
  MappedBuffer() = default;
  ~MappedBuffer();
  MappedBuffer(MappedBuffer&& other) noexcept;
  MappedBuffer& operator=(MappedBuffer&& other) noexcept;
  MappedBuffer(const MappedBuffer&) = delete;
  MappedBuffer& operator=(const MappedBuffer&) = delete;

  // Room for at least n bytes, keeping what was written. Throws std::bad_alloc.
  void reserve(std::size_t n);
  void append(const char* p, std::size_t n);
  void append(std::string_view s) { append(s.data(), s.size()); }
  MappedBuffer& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  void clear() { size_ = 0; }
  // n bytes, those past the old size left as they are (to be overwritten, never read first).
  void resize_for_overwrite(std::size_t n) {
    reserve(n);
    size_ = n;
  }

  const char* data() const { return data_; }
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace ombrix::bigfile
