#include "explorer/list_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>

#include "files/file_stat.h"
#include "platform/paths.h"
#include "text/utf8.h"

namespace ombrix::explorer {
namespace {

bool is_dot_or_dotdot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Whether the folder at `name` below `dirfd` yields no entry; false when it cannot be opened.
bool folder_is_empty(int dirfd, const char* name) {
  int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  bool empty = true;
  while (true) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) empty = false;  // an error still means "not empty"
      break;
    }
    if (is_dot_or_dotdot(e->d_name)) continue;
    empty = false;
    break;
  }
  ::closedir(d);
  return empty;
}

}  // namespace

std::string lower_case(const std::string& text) {
  // C.UTF-8 carries the full Unicode case tables; the program's own locale may not.
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      ++pos;
      continue;
    }
    char32_t cp = text::next_code_point(text, pos);
    if (utf8) cp = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(cp), utf8));
    text::append_utf8(out, cp);
  }
  return out;
}

void sort_dir_entries(std::vector<DirListEntry>& entries) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(lower_case(entries[i].name), i);
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (entries[a].is_dir != entries[b].is_dir) return entries[a].is_dir;
    return keys[a].first < keys[b].first;  // std::string compares bytes as unsigned: code-point order
  });
  std::vector<DirListEntry> sorted;
  sorted.reserve(entries.size());
  for (auto i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

Result<std::vector<DirListEntry>> list_dir(const std::string& path, bool show_hidden) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return make_error(path + ": " + platform::os_error_text(errno));
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int err = errno;
    ::close(fd);
    return make_error(path + ": " + platform::os_error_text(err));
  }
  std::string prefix = path;
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  std::vector<DirListEntry> out;
  while (true) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) break;  // an error in the middle ends the listing with what was read
    const char* n = e->d_name;
    if (is_dot_or_dotdot(n)) continue;
    if (!show_hidden && n[0] == '.') continue;
    struct stat st {};
    // Linux's folder records carry no size or time: one lstat per entry is the least it takes.
    if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished since listing
    DirListEntry entry;
    entry.name = text::to_valid_utf8(n);
    entry.path = text::to_valid_utf8(prefix + n);
    entry.is_dir = S_ISDIR(st.st_mode);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.modified_ms = files::modified_ms(st);
    entry.empty = entry.is_dir && folder_is_empty(fd, n);
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  sort_dir_entries(out);
  return out;
}

}  // namespace ombrix::explorer
