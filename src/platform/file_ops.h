// The file system calls that reading, saving and replacing files make, behind one interface:
// the program uses the system's, and tests make any single call fail to prove that no failure
// damages a file. Every call answers 0 or the error number.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace ombrix::platform {

class FileOps {
 public:
  virtual ~FileOps() = default;

  virtual int open(const std::string& path, int flags, mode_t mode, int& fd);
  // A file without a name in `folder` (O_TMPFILE), write-only, mode 0600; EOPNOTSUPP where
  // the file system or the kernel cannot make one.
  virtual int open_unnamed(const std::string& folder, int& fd);
  // Gives a file opened by open_unnamed the name `path` (created new).
  virtual int link_unnamed(int fd, const std::string& path);
  // A second name `to` (created new) for the file `from` names, a symbolic link followed.
  virtual int link(const std::string& from, const std::string& to);
  // Writes at most n bytes; a short count is not an error.
  virtual int write(int fd, const void* data, std::size_t n, std::size_t& written);
  virtual int pwrite(int fd, const void* data, std::size_t n, off_t offset, std::size_t& written);
  virtual int pread(int fd, void* data, std::size_t n, off_t offset, std::size_t& got);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fchown(int fd, uid_t uid, gid_t gid);
  virtual int ftruncate(int fd, off_t length);
  virtual int fstat(int fd, struct stat& st);
  virtual int rename(const std::string& from, const std::string& to);
  // A rename that fails with EEXIST instead of replacing whatever `to` names; where the file
  // system cannot do that atomically, the test for `to` comes just before a plain rename.
  virtual int rename_noreplace(const std::string& from, const std::string& to);
  virtual int unlink(const std::string& path);
  virtual int mkdir(const std::string& path, mode_t mode);
  virtual int stat(const std::string& path, struct stat& st);
  virtual int lstat(const std::string& path, struct stat& st);
  // The text a symbolic link holds, as it stands.
  virtual int readlink(const std::string& path, std::string& target);
  // A new symbolic link `path` holding `target`.
  virtual int symlink(const std::string& target, const std::string& path);
  // Whether this process may write the file (as the effective user).
  virtual int access_writable(const std::string& path);
  virtual int fsync_folder(const std::string& path);
  // Letters and digits (A-Z, a-z, 0-9, each as likely) for a temporary file's name.
  virtual std::string random_name_part(std::size_t length);
};

// The system's calls; stateless, shared by every thread.
FileOps& system_file_ops();

// The process's file-creation mask, read without changing it.
mode_t process_umask();

}  // namespace ombrix::platform
