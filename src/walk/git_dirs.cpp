/*
 * Finds the places where git keeps ignore rules outside the work tree: a repository's own exclude
 * file and the user's global one. A folder is first resolved to its git directory, which then
 * leads to the exclude file; the global file comes from the user's configuration or a default
 * location. The results are paths whose files may not exist, so callers must cope with that. Files
 * are read through one size-limited reader, and unreadable ones count as absent.
 */
#include "walk/git_dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/trim.h"

namespace ombrix::walk {
namespace {

constexpr std::size_t kSmallFileLimit = 1 << 20;

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An absolute `relative` replaces the folder, as git's pointer files may hold either kind. The
// result is not normalised, so ".." parts stay in it.
std::string joined(const std::string& folder, const std::string& relative) {
  if (!relative.empty() && relative.front() == '/') return relative;
  if (folder.empty() || folder.back() == '/') return folder + relative;
  return folder + "/" + relative;
}

// Handles ASCII letters only and so does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A value as git reads it: quotes removed, escapes applied, a comment outside quotes ends it.
std::string config_value(std::string_view raw) {
  // For `"~/a#b" ; note` the quotes go, the "#" inside them stays, the ";" outside ends the value,
  // and trimming leaves `~/a#b`. An escaped quote is taken as a character and does not switch
  // `quoted`; a backslash at the very end is kept.
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < raw.size()) {
      char e = raw[++i];
      out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
    } else if ((c == '#' || c == ';') && !quoted) {
      break;
    } else {
      out.push_back(c);
    }
  }
  return std::string(trim_blanks(out));
}

}  // namespace

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  // Asks the open descriptor and not the path, so the file tested is the file read, even if the
  // path is replaced in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buf, static_cast<std::size_t>(got));
    // The size is tested again because a file can grow while being read, or report a size of 0 and
    // still have content. A text of exactly `limit` bytes is accepted.
    if (text.size() > limit) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

std::optional<std::string> git_dir_of(const std::string& folder) {
  std::string dot_git = joined(folder, ".git");
  struct stat st;
  if (::stat(dot_git.c_str(), &st) != 0) return std::nullopt;
  // An ordinary repository has a directory here. Linked worktrees and submodules have a small file
  // that points to the real one.
  if (S_ISDIR(st.st_mode)) return dot_git;
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  auto text = read_small_file(dot_git, 4096);
  if (!text) return std::nullopt;
  std::string_view line = trim_blanks(std::string_view(*text).substr(0, text->find('\n')));
  if (!line.starts_with("gitdir: ")) return std::nullopt;
  // Skips the 8 characters of "gitdir: ". In folder "/w/a", "gitdir: ../m" gives "/w/a/../m";
  // whether that exists is not tested.
  return joined(folder, std::string(trim_blanks(line.substr(8))));
}

std::string exclude_file_of(const std::string& git_dir) {
  std::string common = git_dir;
  // A linked worktree names the shared git directory in "commondir", and the exclude file lives
  // there. From "/r/.git/worktrees/a" with "../.." the result is
  // "/r/.git/worktrees/a/../../info/exclude". If the pointer is absent, empty or leads to no
  // directory, `git_dir` itself is used.
  if (auto pointer = read_small_file(joined(git_dir, "commondir"), 4096)) {
    std::string_view rel = trim_blanks(*pointer);
    if (!rel.empty()) {
      std::string candidate = joined(git_dir, std::string(rel));
      if (is_dir(candidate)) common = candidate;
    }
  }
  return joined(common, "info/exclude");
}

std::optional<std::string> excludes_file_setting(const std::string& config_text) {
  std::optional<std::string> found;
  bool in_core = false;
  std::string_view rest = config_text;
  while (!rest.empty()) {
    std::size_t lf = rest.find('\n');
    std::string_view line = trim_blanks(rest.substr(0, lf));
    // Moves on before any `continue` below, so that each skipped line is still consumed.
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      // A header without "]" gives an empty name, which ends the core section. One with a
      // subsection, such as [core "x"], does not match either.
      std::string_view section = trim_blanks(line.substr(1, close == std::string_view::npos ? 0 : close - 1));
      in_core = equal_ignoring_case(section, "core");
      if (close == std::string_view::npos) continue;
      line = trim_blanks(line.substr(close + 1));  // "[core] excludesfile = x" on one line
      if (line.empty()) continue;
    }
    if (!in_core) continue;
    std::size_t eq = line.find('=');
    std::string_view key = trim_blanks(line.substr(0, eq));
    // A key without "=" is skipped; this also keeps `eq + 1` from wrapping to 0 below.
    if (!equal_ignoring_case(key, "excludesfile") || eq == std::string_view::npos) continue;
    // Overwrites an earlier hit, so the last setting in the text wins, even when it is empty.
    found = config_value(line.substr(eq + 1));
  }
  return found;
}

std::optional<std::string> global_excludes_file() {
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string config_home;
  // A variable that is set but empty is treated as unset.
  if (xdg && *xdg) {
    config_home = xdg;
  } else if (home && *home) {
    config_home = std::string(home) + "/.config";
  }
  std::optional<std::string> setting;
  std::vector<std::string> configs;
  if (!config_home.empty()) configs.push_back(config_home + "/git/config");
  if (home && *home) configs.push_back(std::string(home) + "/.gitconfig");
  // The order gives precedence: ~/.gitconfig is read last, so its setting replaces one from the
  // other file. A file without the setting leaves the earlier value in place.
  for (const auto& path : configs) {
    if (auto text = read_small_file(path, kSmallFileLimit))
      if (auto value = excludes_file_setting(*text)) setting = value;
  }
  // An empty setting falls through to the default location.
  if (setting && !setting->empty()) {
    if (setting->starts_with("~/")) {
      if (!home || !*home) return std::nullopt;
      // Dropping only the "~" keeps the slash: with HOME at "/home/u", "~/ig" gives "/home/u/ig".
      // Other forms are returned as written.
      return std::string(home) + setting->substr(1);
    }
    return setting;
  }
  if (config_home.empty()) return std::nullopt;
  return config_home + "/git/ignore";
}

}  // namespace ombrix::walk
