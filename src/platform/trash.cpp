/*
 * Moves items by rename, which works only within one file system, so the device of the item's
 * folder decides which Trash takes it. For each path, trash_one checks the item, lets trash_for
 * find or create a usable Trash, writes the info file and only then renames the item. The info
 * file comes first because creating it exclusively claims the entry name; when a later step fails,
 * it is removed again. No state is kept between items.
 */
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/paths.h"

namespace ombrix::platform {
namespace {

struct Trash {
  std::string files;
  std::string info;
  std::string topdir;  // empty for the home Trash, whose Path= entries are absolute
};

std::string reason(int err) { return std::strerror(err); }

// Follows links, and on failure leaves errno from stat for the caller to report.
std::optional<dev_t> device_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

// mkdir -p with mode 0700 for what it creates.
bool make_folders(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = parent_folder(path);
  if (!parent.empty() && parent != path && !make_folders(parent)) return false;
  // EEXIST counts as success because another process may create the folder between the stat above
  // and this call.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Relative values are passed over; an empty result makes trash_for go straight to the item's own
// mount.
std::string home_trash_folder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/Trash";
  return {};
}

// A Trash folder that we own and that no one else can swap for a link.
bool usable_trash(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  return make_folders(folder + "/files") && make_folders(folder + "/info");
}

// The mount point holding `path`: the highest folder above it on the same device.
std::string mount_top(const std::string& folder, dev_t dev) {
  std::string top = folder;
  for (;;) {
    std::string parent = parent_folder(top);
    if (parent.empty() || parent == top) return top;
    auto d = device_of(parent);
    if (!d || *d != dev) return top;
    top = parent;
  }
}

Result<Trash> trash_for(const std::string& item_folder) {
  auto dev = device_of(item_folder);
  if (!dev) return make_error(reason(errno));
  std::string home = home_trash_folder();
  if (!home.empty()) {
    // The parent is compared because the Trash folder itself may not exist yet.
    std::string home_parent = parent_folder(home);
    if (make_folders(home_parent)) {
      auto home_dev = device_of(home_parent);
      if (home_dev && *home_dev == *dev) {
        if (make_folders(home) && usable_trash(home)) return Trash{home + "/files", home + "/info", ""};
        // Once the home Trash is on the item's device, a failure ends the search here; the folders
        // at the mount's top are not tried.
        return make_error("the Trash folder " + home + " cannot be used");
      }
    }
  }
  const std::string top = mount_top(item_folder, *dev);
  const std::string uid = std::to_string(::getuid());
  // Empty for the root, so that the joined path is "/.Trash" and not "//.Trash".
  const std::string base = top == "/" ? "" : top;
  // $topdir/.Trash is shared by all users: only a sticky folder that is not a link is safe.
  struct stat st {};
  std::string shared = base + "/.Trash";
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    std::string mine = shared + "/" + uid;
    ::mkdir(mine.c_str(), 0700);
    if (usable_trash(mine)) return Trash{mine + "/files", mine + "/info", top};
  }
  // The result of mkdir is not needed: usable_trash judges the folder whether it was just made or
  // was there before.
  std::string own = base + "/.Trash-" + uid;
  ::mkdir(own.c_str(), 0700);
  if (usable_trash(own)) return Trash{own + "/files", own + "/info", top};
  return make_error("there is no Trash on the file system of " + item_folder);
}

// Percent-encoding of a path for the Path= key: every byte but unreserved ones and "/".
std::string encode_path(const std::string& path) {
  std::string out;
  // The bytes are taken as unsigned because isalnum is undefined for negative values and %02X
  // would print a sign-extended one with too many digits. A space becomes %20.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string local_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

bool write_all(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    // write may take only part of the data, so the loop goes on from where it stopped; a call
    // interrupted by a signal is repeated.
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

Status trash_one(const std::string& path) {
  auto fail = [&](const std::string& why) { return make_error("Could not move " + path + " to the Trash: " + why); };
  if (path.empty() || path[0] != '/') return fail("the path is not absolute");
  std::string name = file_name(path);
  std::string folder = parent_folder(path);
  if (name.empty() || folder.empty()) return fail("the path names no item that can be moved");
  struct stat st {};
  // lstat looks at the item itself, so a link whose target is gone can still be moved.
  if (::lstat(path.c_str(), &st) != 0) return fail(reason(errno));

  auto trash = trash_for(folder);
  if (!trash) return fail(trash.message());

  std::string original = path;
  // Paths in a mount's Trash are stored relative to its top: with topdir /mnt/usb,
  // /mnt/usb/docs/a.txt loses 9 characters and becomes docs/a.txt. The root already ends in its
  // slash, so there only one character is cut.
  if (!trash->topdir.empty() && trash->topdir != "/") original = path.substr(trash->topdir.size() + 1);
  else if (!trash->topdir.empty()) original = path.substr(1);
  const std::string info_text =
      "[Trash Info]\nPath=" + encode_path(original) + "\nDeletionDate=" + local_time_now() + "\n";

  // The info file, made exclusively, reserves the name in the Trash.
  for (int n = 1; n < 10000; ++n) {
    // The names tried are a.txt, a.txt.2, a.txt.3 and so on, up to a.txt.9999.
    std::string entry = n == 1 ? name : name + "." + std::to_string(n);
    std::string info_path = trash->info + "/" + entry + ".trashinfo";
    int fd = ::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Only a taken name leads to another try; any other error would not be cured by a new
      // number.
      if (errno == EEXIST) continue;
      return fail(reason(errno));
    }
    bool written = write_all(fd, info_text) && ::fsync(fd) == 0;
    ::close(fd);
    std::string target = trash->files + "/" + entry;
    if (!written) {
      ::unlink(info_path.c_str());
      return fail("cannot write " + info_path);
    }
    struct stat taken {};
    // rename would silently replace an existing file of that name.
    if (::lstat(target.c_str(), &taken) == 0) {  // a stray file without its info: keep it
      ::unlink(info_path.c_str());
      continue;
    }
    if (::rename(path.c_str(), target.c_str()) != 0) {
      // Saved first, since unlink may overwrite errno.
      int err = errno;
      ::unlink(info_path.c_str());
      return fail(reason(err));
    }
    return {};
  }
  return fail("the Trash holds too many items named " + name);
}

}  // namespace

Status move_to_trash(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    if (auto s = trash_one(p); !s) return s;
  }
  return {};
}

}  // namespace ombrix::platform
