// The text a chunk job writes (Replace All's new text of one chunk, or of one block on the
// sequential path) in memory mapped for it alone rather than taken from the allocator: only
// the bytes written become resident, and the whole of it goes back to the system when it is
// dropped. Large blocks from the allocator stay resident in its per-thread heaps once freed
// and are then resident to their full reserved size when reused, which pushed a scan's memory
// past its window. Growable; one thread at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace ombrix::bigfile {

class ChunkOutput {
 public:
  ChunkOutput() = default;
  ~ChunkOutput();
  ChunkOutput(ChunkOutput&& other) noexcept;
  ChunkOutput& operator=(ChunkOutput&& other) noexcept;
  ChunkOutput(const ChunkOutput&) = delete;
  ChunkOutput& operator=(const ChunkOutput&) = delete;

  // Room for at least n bytes, keeping what was written. Throws std::bad_alloc.
  void reserve(std::size_t n);
  void append(const char* p, std::size_t n);
  void append(std::string_view s) { append(s.data(), s.size()); }
  ChunkOutput& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  void clear() { size_ = 0; }

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace ombrix::bigfile
