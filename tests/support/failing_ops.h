// A FileOps that makes chosen calls fail, to prove that no failure of a save or a replacement
// damages a file.
#pragma once

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/file_ops.h"

namespace ombrix::testing {

// Which file a call concerns.
enum class Role { Temp, Target, Recovery, Folder, Other };

// These names form the part after the colon in log entries and in the keys of counts_.
inline const char* role_name(Role r) {
  switch (r) {
    case Role::Temp: return "temp";
    case Role::Target: return "target";
    case Role::Recovery: return "recovery";
    case Role::Folder: return "folder";
    default: return "other";
  }
}

// One planned failure, matched on both op and role. With op "fsync", role Temp and nth 2, the
// first fsync of a temp file goes through, the second returns EIO and the third goes through
// again.
struct Fault {
  std::string op;  // "open", "open_unnamed", "link_unnamed", "link", "write", "pwrite", "pread", "fsync",
                   // "close", "fchmod", "fchown", "ftruncate", "fstat", "rename", "unlink", "mkdir",
                   // "stat", "lstat", "access", "fsync_folder"
  Role role;
  int error = EIO;
  int nth = 1;              // the nth such call fails
  // With nth 1 and partial 10, a write of 100 bytes succeeds with at most 10 written, the next
  // returns the error, and the one after is normal. Only write and pwrite look at this.
  std::size_t partial = 0;  // for writes: the nth call writes this many bytes, the next one fails
  // Set by write and pwrite once the short write has been made. It is what lets the following call
  // match, so a test leaves it false.
  bool armed = false;
};

// Passes file calls on to the real FileOps unless a fault matches. Each file call is first given a
// Role, from its path or from what was noted when its descriptor was opened, then logged and
// counted, and only then failed or forwarded. An injected error is returned as an errno number,
// with 0 meaning success, and apart from close the real call is then not made.
class FailingOps : public platform::FileOps {
 public:
  std::string target;           // the path of the file being saved
  std::string recovery_prefix;  // paths below it are recovery copies
  std::vector<Fault> faults;
  // Handed out in order and as they stand, whatever length is asked for, so repeating a name makes
  // two attempts collide.
  std::vector<std::string> names;  // random name parts to hand out first
  std::vector<std::string> log;    // "op:role" of every call

  int open(const std::string& path, int flags, mode_t mode, int& fd) override {
    Role r = role_of_path(path);
    if (int e = hit("open", r)) return e;
    int e = FileOps::open(path, flags, mode, fd);
    // Noted only on success. The role stays with the descriptor until it is closed, even if the
    // file is renamed meanwhile.
    if (!e) fds_[fd] = r;
    return e;
  }
  int open_unnamed(const std::string& folder, int& fd) override {
    // An unnamed file has no path to judge by, so it always counts as Temp.
    if (int e = hit("open_unnamed", Role::Temp)) return e;
    int e = FileOps::open_unnamed(folder, fd);
    if (!e) fds_[fd] = Role::Temp;
    return e;
  }
  int link_unnamed(int fd, const std::string& path) override {
    if (int e = hit("link_unnamed", Role::Temp)) return e;
    return FileOps::link_unnamed(fd, path);
  }
  int link(const std::string& from, const std::string& to) override {
    // Judged by the new name, so linking the target to a recovery copy counts as "link:recovery".
    if (int e = hit("link", role_of_path(to))) return e;
    return FileOps::link(from, to);
  }
  int write(int fd, const void* data, std::size_t n, std::size_t& written) override {
    // Uses fault() rather than hit() because a short write needs the Fault itself, to read partial
    // and set armed.
    Fault* f = fault("write", role_of_fd(fd));
    if (f && f->partial && !f->armed) {
      f->armed = true;
      return FileOps::write(fd, data, std::min(n, f->partial), written);
    }
    if (f) return f->error;
    return FileOps::write(fd, data, n, written);
  }
  int pwrite(int fd, const void* data, std::size_t n, off_t offset, std::size_t& written) override {
    Fault* f = fault("pwrite", role_of_fd(fd));
    if (f && f->partial && !f->armed) {
      f->armed = true;
      return FileOps::pwrite(fd, data, std::min(n, f->partial), offset, written);
    }
    if (f) return f->error;
    return FileOps::pwrite(fd, data, n, offset, written);
  }
  int pread(int fd, void* data, std::size_t n, off_t offset, std::size_t& got) override {
    if (int e = hit("pread", role_of_fd(fd))) return e;
    return FileOps::pread(fd, data, n, offset, got);
  }
  int fsync(int fd) override {
    if (int e = hit("fsync", role_of_fd(fd))) return e;
    return FileOps::fsync(fd);
  }
  int close(int fd) override {
    // The role has to be read before the entry is erased. The entry goes even when the close is
    // made to fail, since the system may give the same number to the next file opened.
    Role r = role_of_fd(fd);
    fds_.erase(fd);
    if (int e = hit("close", r)) {
      FileOps::close(fd);  // a failing close still releases the descriptor, as on Linux
      return e;
    }
    return FileOps::close(fd);
  }
  int fchmod(int fd, mode_t mode) override {
    if (int e = hit("fchmod", role_of_fd(fd))) return e;
    return FileOps::fchmod(fd, mode);
  }
  int fchown(int fd, uid_t uid, gid_t gid) override {
    if (int e = hit("fchown", role_of_fd(fd))) return e;
    return FileOps::fchown(fd, uid, gid);
  }
  int ftruncate(int fd, off_t length) override {
    if (int e = hit("ftruncate", role_of_fd(fd))) return e;
    return FileOps::ftruncate(fd, length);
  }
  int fstat(int fd, struct stat& st) override {
    if (int e = hit("fstat", role_of_fd(fd))) return e;
    return FileOps::fstat(fd, st);
  }
  int rename(const std::string& from, const std::string& to) override {
    // Judged by the old name, unlike link: moving a temp file over the target is "rename:temp",
    // and a fault with role Target does not match it.
    if (int e = hit("rename", role_of_path(from))) return e;
    return FileOps::rename(from, to);
  }
  int unlink(const std::string& path) override {
    if (int e = hit("unlink", role_of_path(path))) return e;
    return FileOps::unlink(path);
  }
  int mkdir(const std::string& path, mode_t mode) override {
    // mkdir and fsync_folder always count as Folder, whereas stat, lstat and access on a folder go
    // by its path.
    if (int e = hit("mkdir", Role::Folder)) return e;
    return FileOps::mkdir(path, mode);
  }
  int stat(const std::string& path, struct stat& st) override {
    if (int e = hit("stat", role_of_path(path))) return e;
    return FileOps::stat(path, st);
  }
  int lstat(const std::string& path, struct stat& st) override {
    if (int e = hit("lstat", role_of_path(path))) return e;
    return FileOps::lstat(path, st);
  }
  int access_writable(const std::string& path) override {
    if (int e = hit("access", role_of_path(path))) return e;
    return FileOps::access_writable(path);
  }
  int fsync_folder(const std::string& path) override {
    if (int e = hit("fsync_folder", Role::Folder)) return e;
    return FileOps::fsync_folder(path);
  }
  std::string random_name_part(std::size_t length) override {
    if (!names.empty()) {
      std::string n = names.front();
      names.erase(names.begin());
      return n;
    }
    return FileOps::random_name_part(length);
  }

 private:
  Role role_of_path(const std::string& path) const {
    // Tested first, so a temp file inside the recovery folder still counts as Temp. The rfind from
    // position 0 is a starts-with test, for a relative path with no slash before the name.
    if (path.find("/.ombrix-") != std::string::npos || path.rfind(".ombrix-", 0) == 0) return Role::Temp;
    if (!target.empty() && path == target) return Role::Target;
    // Every path starts with an empty prefix, so without the emptiness check an unset
    // recovery_prefix would turn all remaining paths into Recovery.
    if (!recovery_prefix.empty() && path.rfind(recovery_prefix, 0) == 0) return Role::Recovery;
    return Role::Other;
  }
  Role role_of_fd(int fd) const {
    auto it = fds_.find(fd);
    // A descriptor that was not opened through this object, or was already closed, counts as
    // Other.
    return it == fds_.end() ? Role::Other : it->second;
  }
  // Logs and counts the call even when nothing matches, so it must run exactly once per call. The
  // result points into faults and is valid only while that vector is left unchanged.
  Fault* fault(const std::string& op, Role role) {
    log.push_back(op + ":" + role_name(role));
    // Counted per op and role together: writes to the temp file do not bring a fault on the
    // target's writes any closer.
    int& seen = counts_[op + ":" + role_name(role)];
    ++seen;
    // The first match in the vector wins. The second half of the condition catches the call right
    // after a short write.
    for (auto& f : faults)
      if (f.op == op && f.role == role && (f.nth == seen || (f.armed && f.nth + 1 == seen))) return &f;
    return nullptr;
  }
  int hit(const std::string& op, Role role) {
    Fault* f = fault(op, role);
    return f ? f->error : 0;
  }

  std::map<int, Role> fds_;
  std::map<std::string, int> counts_;
};

}  // namespace ombrix::testing
