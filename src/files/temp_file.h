// The temporary file of an atomic replacement: ".ombrix-" + six letters or digits + ".tmp",
// created new beside the target (never through an existing name or link), deleted again
// unless the replacement went through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "files/file_ops.h"

namespace ombrix::files {

class TempFile {
 public:
  // Errors read "{system error} at path \"{temporary path}\"".
  static Result<TempFile> create(FileOps& ops, const std::string& folder);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  FileOps& ops() const { return *ops_; }
  std::uint64_t written() const { return written_; }

  // Every byte, retrying interrupted and short writes.
  Status write_all(std::string_view data);
  // Flushes to the disk; a failure here means the bytes may not be durable.
  Status sync();
  Status close();
  // The file now lives under another name: nothing to delete.
  void keep() { kept_ = true; }

  // "{text} at path \"{temporary path}\"".
  std::string error_at(int error_number) const;

 private:
  TempFile(FileOps& ops, std::string path, int fd) : ops_(&ops), path_(std::move(path)), fd_(fd) {}

  FileOps* ops_;
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
  std::uint64_t written_ = 0;
};

}  // namespace ombrix::files
