/*
 * Sets up paths that are not regular files and notes how each looked, so a test can run code
 * against them and then ask whether they are still the same objects. The guard restores /dev/null
 * for tests run as root, where it could really be replaced.
 */
#include "support/special_files.h"

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace ombrix::testing {

namespace fs = std::filesystem;

namespace {

struct stat stat_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + p.string());
  return st;
}

void make_socket(const fs::path& p) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for its closing NUL, so a length equal to the array is already too
  // long.
  if (p.string().size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long: " + p.string());
  std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
  // bind creates the socket file, which stays after the descriptor is closed.
  int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::close(fd);
  if (bound != 0) throw std::runtime_error("bind failed for " + p.string());
}

}  // namespace

std::vector<SpecialFile> make_special_files(const ScratchDir& dir) {
  std::vector<SpecialFile> out;
  fs::path fifo = dir / "fifo";
  if (::mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  out.push_back({"FIFO", fifo});
  fs::path socket = dir / "sock";
  make_socket(socket);
  out.push_back({"socket", socket});
  fs::path folder = dir / "folder";
  fs::create_directory(folder);
  write_file(folder / "inside.txt", "kept");
  out.push_back({"folder", folder, true});
  if (::geteuid() == 0) out.push_back({"/dev/null", "/dev/null"});
  // Taken once everything is built, including the file inside the folder.
  for (auto& f : out) f.before = stat_of(f.path);
  return out;
}

bool unchanged(const SpecialFile& file) {
  struct stat now {};
  if (::lstat(file.path.c_str(), &now) != 0) return false;
  if ((now.st_mode & S_IFMT) != (file.before.st_mode & S_IFMT)) return false;
  // The inode number reveals a replacement even by a new object of the same type and mode.
  if (now.st_rdev != file.before.st_rdev || now.st_ino != file.before.st_ino) return false;
  if ((now.st_mode & 07777) != (file.before.st_mode & 07777)) return false;
  // A changed file inside leaves the folder's own inode alone, so its content is compared too.
  if (file.folder && read_file(file.path / "inside.txt") != "kept") return false;
  return true;
}

std::vector<std::string> temp_files_beside(const SpecialFile& file) {
  return temp_files_in(file.path.parent_path());
}

DevNullGuard::~DevNullGuard() {
  if (::geteuid() != 0) return;
  struct stat st {};
  // Device 1,3 is the null device on Linux; anything else is removed and made anew. The chmod is
  // needed because mknod's mode is cut by the umask: with 022, 0666 would become 0644.
  if (::lstat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) return;
  ::unlink("/dev/null");
  ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3));
  ::chmod("/dev/null", 0666);
}

}  // namespace ombrix::testing
