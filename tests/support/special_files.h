// Entries that are not regular files, made for real, for tests that prove a writer leaves them
// as they are: a FIFO, a Unix socket and a folder in a scratch folder, and the system's own
// /dev/null when the tests run as root (where a careless replacement would succeed).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace ombrix::testing {

struct SpecialFile {
  std::string what;  // "FIFO", "socket", "folder", "/dev/null"
  std::filesystem::path path;
  bool folder = false;
  struct stat before {};
};

// Makes the entries in `dir`; adds /dev/null when running as root.
std::vector<SpecialFile> make_special_files(const ScratchDir& dir);

// Whether the entry is still what it was: the same kind, the same device numbers, and for the
// folder its file "inside.txt" with its bytes "kept".
bool unchanged(const SpecialFile& file);

// Names of temporary files (".ombrix-...") left in the entry's folder.
std::vector<std::string> temp_files_beside(const SpecialFile& file);

// Puts /dev/null back as the character device 1:3 (mode 0666) should a test have replaced
// it; it runs when the guard goes, so that a failing test cannot break the machine.
class DevNullGuard {
 public:
  DevNullGuard() = default;
  DevNullGuard(const DevNullGuard&) = delete;
  DevNullGuard& operator=(const DevNullGuard&) = delete;
  ~DevNullGuard();
};

}  // namespace ombrix::testing
