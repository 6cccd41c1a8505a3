/*
 * Backs a growable byte block with pages taken straight from the kernel. Growth remaps those
 * pages, possibly at a new address, so pointers from data() hold just until the next growth.
 */
#include "bigfile/scan/mapped_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace ombrix::bigfile {
namespace {
constexpr std::size_t kPage = 4096;
}

MappedBuffer::~MappedBuffer() {
  if (data_) ::munmap(data_, capacity_);
}

MappedBuffer::MappedBuffer(MappedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

MappedBuffer& MappedBuffer::operator=(MappedBuffer&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void MappedBuffer::reserve(std::size_t n) {
  if (n <= capacity_) return;
  const std::size_t want = (n + kPage - 1) / kPage * kPage;
  // The members change after the failure test, so when growth fails the buffer still owns its old
  // mapping and contents.
  void* p = data_ ? ::mremap(data_, capacity_, want, MREMAP_MAYMOVE)
                  : ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  capacity_ = want;
}

void MappedBuffer::append(const char* p, std::size_t n) {
  if (n == 0) return;
  // At least doubling keeps remaps rare over many small appends: a full 4096-byte buffer given one
  // more byte grows to 8192, not to 4097 rounded up.
  if (size_ + n > capacity_) reserve(std::max(size_ + n, capacity_ * 2));
  std::memcpy(data_ + size_, p, n);
  size_ += n;
}

}  // namespace ombrix::bigfile
