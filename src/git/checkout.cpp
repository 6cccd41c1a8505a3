#include "git/checkout.h"

#include <vector>

#include "common/trim.h"
#include "git/refs.h"
#include "git/remotes.h"
#include "git/runner.h"

namespace ombrix::git {
namespace {

Status run_switch(const std::string& root, const std::vector<std::string>& args) {
  auto out = run_git(root, false, args);
  if (!out) return out.error();
  return {};
}

}  // namespace

std::string invalid_branch_name_text(std::string_view trimmed) {
  return "\"" + std::string(trimmed) + "\" is not a valid branch name.";
}

Status git_checkout(const std::string& root, std::string_view given, bool create) {
  const std::string name(trim_blanks(given));
  if (name.empty() || name.front() == '-') return make_error(invalid_branch_name_text(name));
  if (create) return run_switch(root, {"switch", "-c", name});
  if (ref_exists(root, "refs/heads/" + name)) return run_switch(root, {"switch", name});
  if (!ref_exists(root, "refs/remotes/" + name)) return run_switch(root, {"switch", name});

  auto remotes = list_remotes(root);
  if (!remotes) return remotes.error();
  auto split = split_remote_name(name, *remotes);
  if (!split) return run_switch(root, {"switch", "--track", name});
  const auto& [remote, local] = *split;
  if (local.front() == '-') return make_error(invalid_branch_name_text(local));
  if (ref_exists(root, "refs/heads/" + local)) return run_switch(root, {"switch", local});
  // git names the new branch after the text behind the first "/" and looks for the remote
  // by its fetch refspec; a remote whose name holds a "/" (origin/eu beside origin) makes
  // that guess wrong and ambiguous, so the branch and its upstream are written out here.
  if (remote.find('/') == std::string::npos) return run_switch(root, {"switch", "--track", name});
  if (auto made = run_switch(root, {"switch", "-c", local, "--no-track", "refs/remotes/" + name}); !made) return made;
  if (auto set = run_switch(root, {"config", "branch." + local + ".remote", remote}); !set) return set;
  return run_switch(root, {"config", "branch." + local + ".merge", "refs/heads/" + local});
}

}  // namespace ombrix::git
