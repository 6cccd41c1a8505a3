// The walker on real folders: ignore files of every kind and where they apply, overrides,
// links, odd names and roots that are files or missing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "walk/walker.h"

namespace ombrix::walk {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_file;

void put(const fs::path& p, std::string_view text = "x") {
  fs::create_directories(p.parent_path());
  write_file(p, text);
}

// Runs the real git, which must be on the PATH. The ASSERT ends this helper and not the test that
// called it. The path stands in single quotes, so it may contain blanks but no single quote.
void git_init(const fs::path& folder) {
  std::string cmd = "git init -q '" + folder.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// The relative paths of the files a walk yields, sorted; those inside ".git" only when asked.
std::vector<std::string> files_of(const std::string& root, const WalkOptions& options = {}, bool with_git = false) {
  std::vector<std::string> out;
  walk_tree(root, options, [&](const WalkEntry& e) {
    // The path is relative to the walk's root, so this hides the root's own git folder but not
    // that of a nested repository, nor a ".git" that is a file.
    if (!with_git && e.relative.starts_with(".git/")) return Visit::Continue;
    if (e.kind == EntryKind::File) out.emplace_back(e.relative);
    return Visit::Continue;
  });
  std::sort(out.begin(), out.end());
  return out;
}

using Files = std::vector<std::string>;

class WalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No ignore rules of the user running the tests.
    env.set("HOME", (dir / "home").string());
    // Git's default ignore file is looked up below this folder, so a value left from the user's
    // environment would bring that user's rules in.
    env.set("XDG_CONFIG_HOME", (dir / "home/.config").string());
    fs::create_directories(dir / "home");
  }
  ScopedEnv env;
  ScratchDir dir;
};

TEST_F(WalkerTest, GitignoreAppliesOnlyInsideARepositoryAndDotIgnoreEverywhere) {
  fs::path plain = dir / "plain";
  put(plain / ".gitignore", "*.log\n");
  put(plain / ".ignore", "*.tmp\n");
  put(plain / "a.log");
  put(plain / "b.tmp");
  put(plain / "c.txt");
  EXPECT_EQ(files_of(plain.string()), (Files{".gitignore", ".ignore", "a.log", "c.txt"}));

  fs::path repo = dir / "repo";
  git_init(repo);
  put(repo / ".gitignore", "*.log\n");
  put(repo / "a.log");
  put(repo / "c.txt");
  EXPECT_EQ(files_of(repo.string()), (Files{".gitignore", "c.txt"}));
  WalkOptions off;
  off.ignore_files = false;
  auto all = files_of(repo.string(), off, true);
  EXPECT_TRUE(std::find(all.begin(), all.end(), "a.log") != all.end());
  EXPECT_TRUE(std::find(all.begin(), all.end(), ".git/HEAD") != all.end());  // hidden entries are walked
}

TEST_F(WalkerTest, PrecedenceBetweenFilesAndKinds) {
  fs::path repo = dir / "repo";
  git_init(repo);
  put(repo / ".gitignore", "*.log\nbuild/\n");
  put(repo / "sub/.gitignore", "!keep.log\n");  // deeper beats shallower
  put(repo / "sub/keep.log");
  put(repo / "sub/drop.log");
  put(repo / "build/out.txt");
  put(repo / "build/.gitignore", "!out.txt\n");  // inside an ignored folder: never read
  put(repo / ".ignore", "!vip.log\n");  // .ignore beats .gitignore
  put(repo / "vip.log");
  put(repo / ".git/info/exclude", "secret.txt\n");
  put(repo / "secret.txt");
  put(dir / "home/.config/git/ignore", "*.swp\n");
  put(repo / "x.swp");
  put(repo / "main.c");
  // sub/drop.log stays out because the deeper file has no line for it and the "*.log" at the top
  // still applies. secret.txt falls to the repository's exclude file and x.swp to the user's own
  // ignore file.
  EXPECT_EQ(files_of(repo.string()), (Files{".gitignore", ".ignore", "main.c", "sub/.gitignore", "sub/keep.log", "vip.log"}));
}

TEST_F(WalkerTest, GlobalExcludesFileFromGitConfig) {
  fs::path repo = dir / "repo";
  git_init(repo);
  // The value exercises the parsing: a quoted path with a blank in it, "~" for HOME, a comment
  // after the value, and another section before the right one.
  put(dir / "home/.gitconfig", "[user]\n\tname = x\n[core]\n\texcludesFile = \"~/my ignores\" # mine\n");
  put(dir / "home/my ignores", "*.bak\n");
  put(dir / "home/.config/git/ignore", "*.c\n");  // the default, replaced by the setting
  put(repo / "a.bak");
  put(repo / "a.c");
  EXPECT_EQ(files_of(repo.string()), (Files{"a.c"}));
}

TEST_F(WalkerTest, IgnoreFilesAboveTheRootCount) {
  fs::path repo = dir / "repo";
  git_init(repo);
  put(repo / ".gitignore", "*.o\n/top.txt\nsrc/gen/\n");
  put(repo / "src/a.o");
  put(repo / "src/a.c");
  put(repo / "src/top.txt");  // "/top.txt" is anchored at the repository's top, not here
  put(repo / "src/gen/g.c");
  // The walk starts below the .gitignore, yet its rules stay relative to their own folder:
  // "src/gen/" removes gen/g.c, and the unanchored "*.o" removes a.o.
  EXPECT_EQ(files_of((repo / "src").string()), (Files{"a.c", "top.txt"}));
}

TEST_F(WalkerTest, ANestedRepositoryHasItsOwnRules) {
  fs::path outer = dir / "outer";
  git_init(outer);
  put(outer / ".gitignore", "*.txt\n");
  fs::path inner = outer / "inner";
  git_init(inner);
  put(inner / "note.txt");
  put(outer / "skip.txt");
  // Single names are looked up instead of comparing the whole list, because files_of() lets the
  // inner repository's git files through.
  auto files = files_of(outer.string());
  EXPECT_TRUE(std::find(files.begin(), files.end(), "inner/note.txt") != files.end());
  EXPECT_TRUE(std::find(files.begin(), files.end(), "skip.txt") == files.end());

  // A worktree-style ".git" file points at the real git folder.
  fs::path linked = dir / "linked";
  put(linked / ".git", "gitdir: " + (outer / ".git").string() + "\n");
  put(linked / ".gitignore", "*.md\n");
  put(linked / "r.md");
  put(linked / "r.c");
  // r.md goes because the ".git" file makes this folder a repository; without it the .gitignore
  // would have no effect, as in a plain folder.
  EXPECT_EQ(files_of(linked.string()), (Files{".git", ".gitignore", "r.c"}));
}

TEST_F(WalkerTest, OverridesDecideBeforeIgnoreFiles) {
  fs::path repo = dir / "repo";
  git_init(repo);
  put(repo / ".gitignore", "*.log\n");
  put(repo / "a.log");
  put(repo / "b.txt");
  put(repo / "node_modules/m.js");
  Overrides inc;
  ASSERT_TRUE(inc.add("*.log"));
  WalkOptions options;
  // The options hold a pointer, so the Overrides object must outlive the walks that use it.
  options.overrides = &inc;
  // The include lets a.log in against the .gitignore and drops the files it does not match, the
  // .gitignore itself among them.
  EXPECT_EQ(files_of(repo.string(), options), (Files{"a.log"}));

  Overrides fixed;
  for (auto g : kFixedExcludes) ASSERT_TRUE(fixed.add(g));
  options.overrides = &fixed;
  // These excludes say nothing about a.log, so the .gitignore decides and removes it.
  EXPECT_EQ(files_of(repo.string(), options), (Files{".gitignore", "b.txt"}));

  // Anchored at another root text: paths below it are matched relative to it.
  Overrides anchored;
  ASSERT_TRUE(anchored.add("node_modules/*.js"));
  options.overrides = &anchored;
  options.override_root = "./" + repo.string();
  EXPECT_EQ(files_of(repo.string(), options), (Files{"node_modules/m.js"}));
}

TEST_F(WalkerTest, LinksOddNamesAndRoots) {
  fs::path root = dir / "t";
  put(root / "real/f.txt");
  fs::create_directory_symlink(root / "real", root / "link");
  // Points back at its own ancestor, so a walk that followed links would go round in circles.
  fs::create_directory_symlink(root, root / "real/loop");
  // The byte 0xFF cannot occur in UTF-8, so this checks that names pass through as raw bytes.
  std::string odd = (root / "bad\xff name.txt").string();
  put(odd);
  std::vector<std::pair<std::string, EntryKind>> seen;
  walk_tree(root.string(), {}, [&](const WalkEntry& e) {
    seen.emplace_back(std::string(e.path), e.kind);
    return Visit::Continue;
  });
  auto kind_of = [&](const std::string& p) {
    for (auto& [path, kind] : seen)
      if (path == p) return static_cast<int>(kind);
    return -1;
  };
  EXPECT_EQ(kind_of(root.string()), static_cast<int>(EntryKind::Dir));
  EXPECT_EQ(kind_of((root / "link").string()), static_cast<int>(EntryKind::Link));
  EXPECT_EQ(kind_of((root / "real/loop").string()), static_cast<int>(EntryKind::Link));
  EXPECT_EQ(kind_of((root / "link/f.txt").string()), -1);  // never followed
  EXPECT_EQ(kind_of(odd), static_cast<int>(EntryKind::File));

  // A root given with a trailing "/" keeps one separator.
  auto under = files_of(root.string() + "/");
  // These are real/f.txt and the odd name; the two links are reported as links and so are not
  // counted.
  EXPECT_EQ(under.size(), 2u);
  std::string first_path;
  walk_tree(root.string() + "/", {}, [&](const WalkEntry& e) {
    if (e.depth == 1 && first_path.empty()) first_path = std::string(e.path);
    return Visit::Continue;
  });
  EXPECT_EQ(first_path.find("//"), std::string::npos);

  // A file given as the root has no path relative to itself, so its entry carries an empty one.
  EXPECT_EQ(files_of((root / "real/f.txt").string()), (Files{""}));  // a file root
  EXPECT_TRUE(files_of((root / "missing").string()).empty());

  // Stop ends the walk at once.
  int visits = 0;
  EXPECT_FALSE(walk_tree(root.string(), {}, [&](const WalkEntry&) { return ++visits == 2 ? Visit::Stop : Visit::Continue; }));
  // The second visit asked to stop, so no callback follows it, and walk_tree() returns false for a
  // walk ended this way.
  EXPECT_EQ(visits, 2);
}

TEST_F(WalkerTest, UnreadableFoldersArePassedOver) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::path root = dir / "t";
  put(root / "closed/x.txt");
  put(root / "open/y.txt");
  ::chmod((root / "closed").c_str(), 0);
  // An EXPECT does not end the test, so the mode is put back even after a mismatch and the scratch
  // folder can be removed.
  EXPECT_EQ(files_of(root.string()), (Files{"open/y.txt"}));
  ::chmod((root / "closed").c_str(), 0755);
}

}  // namespace
}  // namespace ombrix::walk
