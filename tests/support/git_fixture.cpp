/*
 * Points git's home and configuration at folders inside one scratch folder, then drives the real
 * git as a child process. The repository helpers that run git all go through try_git, which hands
 * back the outcome as a value; git() turns a failure into an exception, and the commit and status
 * helpers build on that. A GitSandbox has to stay alive while repositories run, because its
 * variables are put back when it goes.
 */
#include "support/git_fixture.h"

#include <stdexcept>

#include "platform/process.h"

namespace ombrix::testing {

namespace fs = std::filesystem;

GitSandbox::GitSandbox() {
  root_ = fs::canonical(dir_.path());
  home_ = root_ / "home";
  fs::create_directories(home_ / ".config");
  fs::create_directories(home_ / ".local/share");
  env_.set("HOME", home_.string());
  env_.set("XDG_CONFIG_HOME", (home_ / ".config").string());
  env_.set("XDG_DATA_HOME", (home_ / ".local/share").string());
  env_.set("GIT_CONFIG_GLOBAL", global_config().string());
  env_.set("GIT_CONFIG_NOSYSTEM", "1");
  // The first three would steer git away from the repository in its working folder, and the author
  // and committer ones take precedence over the [user] section written below.
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL",
                           "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"})
    env_.unset(name);
  write_file(global_config(),
             "[user]\n\tname = Test User\n\temail = test@example.com\n"
             "[init]\n\tdefaultBranch = main\n"
             "[commit]\n\tgpgsign = false\n"
             "[advice]\n\tdetachedHead = false\n");
}

TempRepo::TempRepo(const fs::path& folder, bool init) {
  fs::create_directories(folder);
  // canonical() fails on a path that does not exist, so the folder is made first.
  root_ = fs::canonical(folder).string();
  if (init) git({"init", "-q"});
}

std::string TempRepo::path(std::string_view rel) const {
  if (rel.empty()) return root_;
  return root_ + "/" + std::string(rel);
}

void TempRepo::write(std::string_view rel, std::string_view bytes) const {
  fs::path p = path(rel);
  fs::create_directories(p.parent_path());
  write_file(p, bytes);
}

std::string TempRepo::read(std::string_view rel) const { return read_file(path(rel)); }

bool TempRepo::exists(std::string_view rel) const {
  std::error_code ec;
  // The link itself is examined, so a dangling symlink counts as existing; any error answers
  // false.
  return fs::symlink_status(path(rel), ec).type() != fs::file_type::not_found && !ec;
}

void TempRepo::remove(std::string_view rel) const { fs::remove_all(path(rel)); }

GitRun TempRepo::try_git(const std::vector<std::string>& args, std::optional<std::string> input) const {
  platform::ProcessSpec spec;
  spec.program = "git";
  spec.args = args;
  spec.cwd = root_;
  auto out = platform::run_process(spec, std::move(input));
  // When the process could not be run, the message lands in err, so callers need to check only ok.
  if (!out) return GitRun{false, "", out.message()};
  return GitRun{out->status.success(), out->out, out->err};
}

std::string TempRepo::git(const std::vector<std::string>& args, std::optional<std::string> input) const {
  GitRun run = try_git(args, std::move(input));
  if (!run.ok) {
    std::string line = "git";
    for (const auto& a : args) line += " " + a;
    // Both streams are included because git prints some failures, such as "nothing to commit", to
    // standard output.
    throw std::runtime_error(line + " failed in " + root_ + ": " + run.err + run.out);
  }
  return run.out;
}

std::string TempRepo::commit_all(const std::string& message) const {
  git({"add", "-A"});
  // Without --allow-empty, a commit with no changes would fail and make git() throw.
  git({"commit", "-q", "--allow-empty", "-m", message});
  return head();
}

std::string TempRepo::head() const {
  std::string id = git({"rev-parse", "HEAD"});
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

std::string TempRepo::short_status() const {
  std::string s = git({"status", "--porcelain=v1", "-z", "--untracked-files=all"});
  for (auto& c : s)
    if (c == '\0') c = '|';
  return s;
}

std::string TempRepo::staged(std::string_view rel) const {
  // ":a.txt" names the index entry of a.txt; an empty staged file and an absent one both answer
  // "".
  GitRun run = try_git({"cat-file", "blob", ":" + std::string(rel)});
  return run.ok ? run.out : "";
}

}  // namespace ombrix::testing
