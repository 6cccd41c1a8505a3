/*
 * Walks a folder tree depth-first with a stack of its own instead of recursion, and decides
 * whether an entry is admitted before the visitor sees it. Three stacks work together: the open
 * folders, the ignore rules from the top of the file system down, and the repositories around the
 * current folder. Entering a folder lists it and pushes its state, and leaving pops exactly that;
 * what was pushed for folders above the root stays for the whole walk. Admission reads the stacks
 * from the deepest end, so the nearest rules are tried first.
 */
#include "walk/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/paths.h"
#include "walk/git_dirs.h"

namespace ombrix::walk {
namespace {

// Ignore files above this size are passed over: no real one comes near it.
constexpr std::size_t kIgnoreFileLimit = 16u << 20;

struct RawEntry {
  std::string name;
  EntryKind kind;
};

// One per folder above the root and one per open folder. A null list means that there are no rules
// to try.
struct Level {
  std::string base;  // the folder, absolute, without a trailing "/" ("" for "/")
  std::shared_ptr<const IgnoreList> dot_ignore;
  std::shared_ptr<const IgnoreList> git_ignore;
};

struct Repo {
  std::string top;  // as Level::base
  IgnoreList exclude;
};

// An open folder. `next` is the entry to take up when the walk comes back to it, and `pushed_repo`
// tells `leave` whether a Repo has to go with it.
struct Frame {
  std::string display, abs, rel;
  std::vector<RawEntry> entries;
  std::size_t next = 0;
  std::size_t depth = 0;
  bool pushed_repo = false;
};

std::string child_of(const std::string& folder, const std::string& name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out += folder;
  if (out.empty() || out.back() != '/') out.push_back('/');
  out += name;
  return out;
}

std::string absolute_of(std::string_view root) {
  std::string text(root);
  if (text.empty() || text.front() != '/') {
    std::string cwd = platform::current_folder();
    text = cwd.empty() ? text : child_of(cwd, text);
  }
  // Only the text is normalized, links are not resolved: "./src/" in "/work" becomes "/work/src",
  // and "/" ends up as "".
  std::string normal = std::filesystem::path(text).lexically_normal().string();
  while (!normal.empty() && normal.back() == '/') normal.pop_back();
  return normal;
}

std::shared_ptr<const IgnoreList> load_ignore(const std::string& path) {
  auto text = read_small_file(path, kIgnoreFileLimit);
  if (!text) return nullptr;
  auto list = std::make_shared<IgnoreList>(IgnoreList::parse(*text));
  if (list->empty()) return nullptr;
  return list;
}

std::optional<std::vector<RawEntry>> read_folder(const std::string& path) {
  // O_NOFOLLOW makes the call fail when the last component is a link, so an entry that turned into
  // a link after its parent was listed is not entered.
  int fd = ::open(path.empty() ? "/" : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  // The folder is read to its end before an entry is visited, so no descriptor stays open while
  // the walk goes deeper.
  std::vector<RawEntry> entries;
  while (dirent* d = ::readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    EntryKind kind = EntryKind::Other;
    unsigned char type = d->d_type;
    // Some file systems do not fill in the type; the entry itself is then asked, not the target of
    // a link. If that fails too, it stays Other.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
      }
    }
    if (type == DT_REG) kind = EntryKind::File;
    else if (type == DT_DIR) kind = EntryKind::Dir;
    else if (type == DT_LNK) kind = EntryKind::Link;
    entries.push_back(RawEntry{name, kind});
  }
  ::closedir(dir);
  return entries;
}

class TreeWalk {
 public:
  TreeWalk(const WalkOptions& options, const std::function<Visit(const WalkEntry&)>& visit)
      : options_(options), visit_(visit) {}

  bool run(std::string_view root_text) {
    std::string root(root_text);
    struct stat st;
    if (root.empty() || ::stat(root.c_str(), &st) != 0) return true;
    if (!S_ISDIR(st.st_mode)) {
      EntryKind kind = S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
      return visit_(WalkEntry{root, "", kind, 0}) != Visit::Stop;
    }
    Visit v = visit_(WalkEntry{root, "", EntryKind::Dir, 0});
    if (v == Visit::Stop) return false;
    if (v == Visit::Skip) return true;

    set_override_root(options_.override_root.empty() ? root : options_.override_root);
    std::string abs = absolute_of(root);
    // Must come before `enter`, since `levels_` has to run from the top folder down to the
    // deepest.
    if (options_.ignore_files) add_ancestors(abs);
    if (!enter(root, abs, "", 0)) return true;
    while (!frames_.empty()) {
      Frame& f = frames_.back();
      if (f.next == f.entries.size()) {
        leave();
        continue;
      }
      const RawEntry& e = f.entries[f.next++];
      std::string display = child_of(f.display, e.name);
      std::string child_abs = child_of(f.abs, e.name);
      std::string rel = f.rel.empty() ? e.name : f.rel + "/" + e.name;
      std::size_t depth = f.depth + 1;
      EntryKind kind = e.kind;  // `f` may move when a folder is entered
      // A folder refused here is never listed, so no rule inside it can bring its files back.
      if (!admitted(display, child_abs, kind == EntryKind::Dir)) continue;
      // The entry holds views of strings that last for this turn of the loop; a visitor that keeps
      // them has to copy.
      Visit visit = visit_(WalkEntry{display, rel, kind, depth});
      if (visit == Visit::Stop) return false;
      if (visit == Visit::Skip || kind != EntryKind::Dir) continue;
      enter(std::move(display), std::move(child_abs), std::move(rel), depth);
    }
    return true;
  }

 private:
  void set_override_root(std::string_view text) {
    if (text.starts_with("./")) text.remove_prefix(2);
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    if (text == "." || text == "/") text = "";
    override_root_ = std::string(text);
  }

  std::string_view override_path(std::string_view display) const {
    if (display.starts_with("./")) display.remove_prefix(2);
    if (override_root_.empty()) {
      if (display.starts_with('/')) display.remove_prefix(1);
      return display;
    }
    // The "/" after the root is checked so that root "src" does not cut "src2/a"; "src/a/b.c"
    // becomes "a/b.c", and a path outside the root is left as it is.
    if (display.size() > override_root_.size() && display.starts_with(override_root_) &&
        display[override_root_.size()] == '/')
      return display.substr(override_root_.size() + 1);
    return display;
  }

  // The folders above the root, from the top down: their ".ignore" files always, their
  // ".gitignore" files when a repository holds the root.
  void add_ancestors(const std::string& abs) {
    // "/a/b" gives "/a" and then "", which stands for "/"; the loop below takes them in reverse.
    std::vector<std::string> chain;
    std::string up = abs;
    while (!up.empty()) {
      up = up.substr(0, up.rfind('/'));
      chain.push_back(up);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const std::string& base = *it;
      std::string folder = base.empty() ? "/" : base;
      Level level{base, load_ignore(child_of(folder, ".ignore")), load_ignore(child_of(folder, ".gitignore"))};
      levels_.push_back(std::move(level));
      if (auto git = git_dir_of(folder)) push_repo(base, *git);
    }
  }

  void push_repo(const std::string& top, const std::string& git_dir) {
    Repo repo{top, {}};
    if (auto text = read_small_file(exclude_file_of(git_dir), kIgnoreFileLimit)) repo.exclude = IgnoreList::parse(*text);
    // Pushed even without rules, because its top also bounds the ".gitignore" search and `leave`
    // pops one Repo for the flag.
    repos_.push_back(std::move(repo));
    if (!global_loaded_) {
      // Set before the attempt, so that a missing file is not looked for again at the next
      // repository.
      global_loaded_ = true;
      if (auto path = global_excludes_file())
        if (auto text = read_small_file(*path, kIgnoreFileLimit)) global_ = IgnoreList::parse(*text);
    }
  }

  bool enter(std::string display, std::string abs, std::string rel, std::size_t depth) {
    auto entries = read_folder(abs);
    // Nothing has been pushed yet, so the stacks still agree.
    if (!entries) return false;
    Frame f;
    f.display = std::move(display);
    f.abs = std::move(abs);
    f.rel = std::move(rel);
    f.entries = std::move(*entries);
    f.depth = depth;
    Level level{f.abs, nullptr, nullptr};
    if (options_.ignore_files) {
      bool has_git = false;
      for (const RawEntry& e : f.entries) {
        if (e.name == ".ignore" && e.kind == EntryKind::File) level.dot_ignore = load_ignore(child_of(f.abs, e.name));
        else if (e.name == ".gitignore" && e.kind == EntryKind::File) level.git_ignore = load_ignore(child_of(f.abs, e.name));
        else if (e.name == ".git" && (e.kind == EntryKind::Dir || e.kind == EntryKind::File)) has_git = true;
      }
      if (has_git) {
        if (auto git = git_dir_of(f.abs.empty() ? "/" : f.abs)) {
          push_repo(f.abs, *git);
          f.pushed_repo = true;
        }
      }
    }
    levels_.push_back(std::move(level));
    frames_.push_back(std::move(f));
    return true;
  }

  void leave() {
    if (frames_.back().pushed_repo) repos_.pop_back();
    levels_.pop_back();
    frames_.pop_back();
  }

  bool admitted(std::string_view display, const std::string& abs, bool is_dir) const {
    if (options_.overrides && !options_.overrides->empty()) {
      Verdict v = options_.overrides->match(override_path(display), is_dir);
      if (v == Verdict::Ignore) return false;
      if (v == Verdict::Allow) return true;
    }
    if (!options_.ignore_files) return true;
    // Each base is a folder above `abs`, so its length and one "/" can be cut off: base "/w/src"
    // is 6 long and "/w/src/a.c" becomes "a.c"; base "" turns "/etc" into "etc".
    auto below = [&](const std::string& base) { return std::string_view(abs).substr(base.size() + 1); };
    // The ".ignore" files of all levels come first, so one high up beats a ".gitignore" next to
    // the entry, and its `!` rule can admit what git ignores.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
      if (!it->dot_ignore) continue;
      Verdict v = it->dot_ignore->match(below(it->base), is_dir);
      if (v != Verdict::None) return v == Verdict::Allow;
    }
    if (repos_.empty()) return true;
    const Repo& repo = repos_.back();
    // The bases lie on one path, so a shorter one is higher up and comparing lengths is enough to
    // stop at the top.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
      // A folder above the repository's top belongs to another repository or to none.
      if (it->base.size() < repo.top.size()) break;
      if (!it->git_ignore) continue;
      Verdict v = it->git_ignore->match(below(it->base), is_dir);
      if (v != Verdict::None) return v == Verdict::Allow;
    }
    std::string_view in_repo = below(repo.top);
    Verdict v = repo.exclude.match(in_repo, is_dir);
    if (v != Verdict::None) return v == Verdict::Allow;
    return global_.match(in_repo, is_dir) != Verdict::Ignore;
  }

  const WalkOptions& options_;
  const std::function<Visit(const WalkEntry&)>& visit_;
  std::string override_root_;
  std::vector<Level> levels_;
  std::vector<Repo> repos_;
  std::vector<Frame> frames_;
  IgnoreList global_;
  bool global_loaded_ = false;
};

}  // namespace

// Each call builds a new TreeWalk, so nothing carries over between roots; the global excludes are
// read again when a walk meets its first repository.
bool walk_tree(std::string_view root, const WalkOptions& options,
               const std::function<Visit(const WalkEntry&)>& visit) {
  TreeWalk walk(options, visit);
  return walk.run(root);
}

}  // namespace ombrix::walk
