#include "explorer/paste.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "text/utf8.h"

namespace ombrix::explorer {
namespace {

std::string trimmed(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string resolved(const std::string& p) {
  auto c = platform::canonical_path(p);
  return c ? *c : trimmed(p);
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

Error os_error(int err) { return make_error(platform::os_error_text(err)); }

Status copy_file(const std::string& src, const std::string& dst, platform::FileOps& ops) {
  int in = -1;
  if (int err = ops.open(src, O_RDONLY | O_CLOEXEC, 0, in); err != 0) return os_error(err);
  struct stat st {};
  if (int err = ops.fstat(in, st); err != 0) {
    ops.close(in);
    return os_error(err);
  }
  if (S_ISDIR(st.st_mode)) {  // a link to a folder
    ops.close(in);
    return os_error(EISDIR);
  }
  int out = -1;
  if (int err = ops.open(dst, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777, out); err != 0) {
    ops.close(in);
    return os_error(err);
  }
  int err = 0;
  std::vector<char> buf(1 << 20);
  off_t offset = 0;
  while (true) {
    std::size_t got = 0;
    if ((err = ops.pread(in, buf.data(), buf.size(), offset, got)) != 0 || got == 0) break;
    std::size_t done = 0;
    while (done < got) {
      std::size_t wrote = 0;
      if ((err = ops.write(out, buf.data() + done, got - done, wrote)) != 0) break;
      done += wrote;
    }
    if (err != 0) break;
    offset += static_cast<off_t>(got);
  }
  if (err == 0) err = ops.fchmod(out, st.st_mode & 07777);  // the umask must not narrow the copy
  int closed = ops.close(out);
  if (err == 0) err = closed;
  ops.close(in);
  if (err != 0) {
    ops.unlink(dst);  // the target was created by us a moment ago: a half copy is of no use
    return os_error(err);
  }
  return {};
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

Status remove_source(const std::string& path, bool is_dir, platform::FileOps& ops) {
  if (!is_dir) {
    if (int err = ops.unlink(path); err != 0) return os_error(err);
    return {};
  }
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return make_error(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  return {};
}

PasteResult paste_one(const std::string& source, const std::string& dest, bool move, platform::FileOps& ops) {
  PasteResult r{source, std::nullopt, std::nullopt};
  auto fail = [&](std::string text) {
    r.error = std::move(text);
    return r;
  };
  struct stat st {};
  if (int err = ops.lstat(source, st); err != 0) return fail(source + ": " + platform::os_error_text(err));
  bool is_dir = S_ISDIR(st.st_mode);
  std::string name = platform::file_name(trimmed(source));
  if (name.empty() || name == ".") return fail("cannot paste a drive root");
  std::string shown = text::to_valid_utf8(name);
  if (is_dir) {
    std::string src = resolved(source), dst = resolved(dest);
    if (src == dst || (dst.size() > src.size() && dst.compare(0, src.size(), src) == 0 &&
                       (dst[src.size()] == '/' || src == "/")))
      return fail("cannot paste the folder \u201c" + shown + "\u201d into itself");
  }
  if (move && same_path(platform::parent_folder(trimmed(source)), dest)) return r;

  // A name can be taken between the test and the creation: the creation itself refuses an
  // existing name, and the next candidate is tried.
  std::string target = join(dest, name);
  for (unsigned attempt = 0;; ++attempt) {
    struct stat taken {};
    if (attempt > 0 || ops.lstat(target, taken) == 0) {
      target = join(dest, paste_candidate(name, is_dir, move, attempt));
      if (ops.lstat(target, taken) == 0) continue;
    }
    if (move) {
      int err = ops.rename_noreplace(source, target);
      if (err == 0) break;
      if (err == EEXIST) continue;
      auto copied = copy_tree(source, target, ops);
      if (!copied) {
        if (copied.message() == platform::os_error_text(EEXIST)) continue;
        return fail(copied.message());
      }
      if (auto removed = remove_source(source, is_dir, ops); !removed)
        return fail("copied, but the original could not be removed: " + removed.message());
      break;
    }
    auto copied = copy_tree(source, target, ops);
    if (!copied) {
      if (copied.message() == platform::os_error_text(EEXIST) && ops.lstat(target, taken) == 0) {
        // Someone else made this name first; our own partial copy never got that far.
        continue;
      }
      if (is_dir) remove_tree(target);
      return fail(copied.message());
    }
    break;
  }
  r.to = target;
  return r;
}

}  // namespace

bool same_path(const std::string& a, const std::string& b) { return resolved(a) == resolved(b); }

std::vector<PasteResult> paste_files(const std::vector<std::string>& sources, const std::string& dest, bool move,
                                     platform::FileOps& ops) {
  std::vector<PasteResult> results;
  results.reserve(sources.size());
  for (const auto& source : sources) results.push_back(paste_one(source, dest, move, ops));
  return results;
}

std::string paste_candidate(const std::string& name, bool is_dir, bool move, unsigned attempt) {
  std::string stem = name, ext;
  auto dot = name.rfind('.');
  if (!is_dir && dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  if (move) return stem + " (" + std::to_string(attempt + 2) + ")" + ext;
  if (attempt == 0) return stem + " - Copy" + ext;
  return stem + " - Copy (" + std::to_string(attempt + 1) + ")" + ext;
}

namespace {

// A new link at `dst` that holds what the link at `src` holds, pointing where it points.
Status copy_link(const std::string& src, const std::string& dst, platform::FileOps& ops) {
  std::string target;
  if (int err = ops.readlink(src, target); err != 0) return os_error(err);
  if (int err = ops.symlink(target, dst); err != 0) return os_error(err);
  return {};
}

Status copy_entry(const std::string& src, const std::string& dst, bool top, platform::FileOps& ops);

}  // namespace

Status copy_tree(const std::string& src, const std::string& dst, platform::FileOps& ops) {
  return copy_entry(src, dst, true, ops);
}

namespace {

// Inside a folder a link is copied as a link, as a file manager does: a link to a file
// elsewhere, one that points nowhere or one that loops is kept as it is instead of failing
// the whole paste. The pasted entry itself, when it is a link to a file, is copied as that
// file's content; one that cannot be followed is copied as a link.
Status copy_entry(const std::string& src, const std::string& dst, bool top, platform::FileOps& ops) {
  struct stat st {};
  if (int err = ops.lstat(src, st); err != 0) return os_error(err);
  if (S_ISLNK(st.st_mode)) {
    struct stat followed {};
    if (!top || ops.stat(src, followed) != 0) return copy_link(src, dst, ops);
  }
  if (!S_ISDIR(st.st_mode)) return copy_file(src, dst, ops);
  if (int err = ops.mkdir(dst, (st.st_mode & 07777) | 0700); err != 0)
    return os_error(err);
  DIR* d = ::opendir(src.c_str());
  if (!d) return os_error(errno);
  Status result;
  while (true) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) result = os_error(errno);
      break;
    }
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (auto s = copy_entry(src + "/" + n, dst + "/" + n, false, ops); !s) {
      result = s;
      break;
    }
  }
  ::closedir(d);
  return result;
}

}  // namespace

}  // namespace ombrix::explorer
