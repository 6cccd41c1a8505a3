// A file's bytes as the searcher reads them: a UTF-8 byte-order mark removed, a UTF-16 file
// (LE or BE, by its mark) transcoded to UTF-8 through a small buffer, any other file as its
// raw bytes. Plain reads, no memory maps. One reader per file, one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace ombrix::search {

inline constexpr std::size_t kTranscodeBuffer = 8192;

class FileSource {
 public:
  FileSource() = default;
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // The system's error text on failure; only regular files open.
  Status open(const std::string& path);
  // Up to `cap` bytes (cap >= 16) into `out`; 0 at the end.
  Result<std::size_t> read(std::uint8_t* out, std::size_t cap);
  bool transcoded() const { return utf16_; }
  // The file's size on disk when it was opened.
  std::uint64_t size() const { return size_; }

 private:
  Result<std::size_t> read_raw(std::uint8_t* out, std::size_t cap);

  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool utf16_ = false;
  bool big_endian_ = false;
  // Bytes read but not yet handed out: the sniffed start, or UTF-16 that waits for its pair.
  std::vector<std::uint8_t> pending_;
  std::vector<std::uint8_t> raw_;
  std::string decoded_;
  std::size_t decoded_at_ = 0;
  bool eof_ = false;
  bool sniffed_ = false;
};

}  // namespace ombrix::search
