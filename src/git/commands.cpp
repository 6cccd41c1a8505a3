// The git working-tree commands: one row each, a named handler each, and the answers' wire
// form (member order of every record fixed, null written for what is absent).
#include "git/commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "git/branch_info.h"
#include "git/branches.h"
#include "git/commit.h"
#include "git/conflict_side.h"
#include "git/discovery.h"
#include "git/github.h"
#include "git/github_credentials.h"
#include "git/identity.h"
#include "git/push_ref.h"
#include "git/ref_actions.h"
#include "git/remotes.h"
#include "git/show.h"
#include "git/staging.h"
#include "git/status.h"
#include "git/wire_json.h"
#include "text/utf8.h"
// Stash and history.
#include "git/changed_files.h"
#include "git/log.h"
#include "git/refs_info.h"
#include "git/revision_compare.h"
#include "git/stash.h"
// Merging, rebasing and switching.
#include "git/checkout.h"
#include "git/merge.h"
#include "git/merge_preview.h"
// Line staging and blame.
#include "git/blame.h"
#include "git/line_staging.h"
// The commit graph.
#include "git/commit_detail.h"
#include "git/graph.h"

namespace ombrix::git {
namespace {

// Input of the commands that start from some path and not from a known repository root:
// git_find_root, git_init and git_status. Their wire member is "path", while the commands built on
// RootArgs expect "root", so a caller cannot swap one for the other.
struct PathArgs {
  std::string path;
};

// Shared by the commands that need nothing but the repository, such as git_branches, git_tags and
// git_cancel_remote. A member added here reaches a handler only if the command's row in
// register_commands also binds it to a wire name; otherwise it keeps its initial value.
struct RootArgs {
  std::string root;
};

// One root with a batch of paths, so that staging, unstaging or discarding several files is one
// call with one answer instead of a call per file.
struct PathsArgs {
  std::string root;
  std::vector<std::string> paths;
};

struct CommitArgs {
  std::string root;
  std::string message;
  bool amend = false;
};

struct ShowArgs {
  std::string path;
  std::string rev;
  // Passed to show_file as an optional, so an absent value stays distinct from an empty path.
  std::optional<std::string> rel;
};

struct ResolveArgs {
  std::string root;
  std::string path;
  std::string side;
};

struct SetIdentityArgs {
  std::string root;
  std::string name;
  std::string email;
  bool global = false;
};

// Paths may hold bytes that are not UTF-8; the page sees them with U+FFFD.
Json text_or_null(const std::optional<std::string>& s) {
  // An absent value becomes null, but a present empty string becomes "", so the page can tell the
  // two apart. The conversion runs on the present value alone and is one way: bytes replaced by
  // U+FFFD cannot be recovered from the answer.
  return s ? Json(text::to_valid_utf8(*s)) : Json(nullptr);
}

// A file entry carries two state values side by side, one for the index and one for the working
// tree, because the same file can be changed in both. origPath is null when the status names no
// earlier path.
Json status_file_json(const StatusFile& f) {
  Json j = Json::object();
  j["path"] = text::to_valid_utf8(f.path);
  j["origPath"] = text_or_null(f.orig_path);
  j["index"] = f.index;
  j["worktree"] = f.worktree;
  j["conflicted"] = f.conflicted;
  j["untracked"] = f.untracked;
  return j;
}

// Builds the whole status answer from one RepoStatus, so all its parts come from the same read.
// Optional texts pass through text_or_null; counts and flags are written as they stand.
Json repo_status_json(const RepoStatus& s) {
  Json j = Json::object();
  j["root"] = text::to_valid_utf8(s.root);
  j["branch"] = text_or_null(s.branch);
  j["head"] = text_or_null(s.head);
  j["upstream"] = text_or_null(s.upstream);
  j["upstreamGone"] = s.upstream_gone;
  j["ahead"] = s.ahead;
  j["behind"] = s.behind;
  j["operation"] = text_or_null(s.operation);
  j["operationMessage"] = text_or_null(s.operation_message);
  // The pair becomes an array of two in its own order: a step of {2, 5} is sent as [2,5]. Without
  // a step the member is still written, as null, so the page can rely on finding it.
  j["operationStep"] = s.operation_step ? Json::array({s.operation_step->first, s.operation_step->second}) : Json(nullptr);
  Json files = Json::array();
  for (const auto& f : s.files) files.push_back(status_file_json(f));
  // The finished array is moved in, so a long file list is not copied a second time; files must
  // not be read after this.
  j["files"] = std::move(files);
  Json remotes = Json::array();
  for (const auto& r : s.remotes) {
    Json rj = Json::object();
    rj["name"] = text::to_valid_utf8(r.name);
    rj["url"] = text::to_valid_utf8(r.url);
    remotes.push_back(std::move(rj));
  }
  j["remotes"] = std::move(remotes);
  j["stash"] = text_or_null(s.stash);
  j["stashCount"] = s.stash_count;
  // The test is for presence and not for the value, so a value that is present but empty or zero
  // is written as it is and not turned into null.
  j["headParents"] = s.head_parents ? Json(*s.head_parents) : Json(nullptr);
  return j;
}

// A missing version is answered with null and not with an error, so the caller tests the value to
// learn whether git can be used. The handler takes no argument struct, which is why its row has no
// field list.
rpc::Reply available(rpc::CommandContext&) {
  auto version = git_version();
  return version ? Json(text::to_valid_utf8(*version)) : Json(nullptr);
}

rpc::Reply find_root(rpc::CommandContext&, PathArgs a) { return text_or_null(find_root_on_disk(a.path)); }

rpc::Reply init(rpc::CommandContext&, PathArgs a) { return rpc::to_reply(init_repository(a.path)); }

// There are three outcomes: a failure gives its error text, a success that holds no status gives
// null, and a status gives the record. The order of the tests matters, because *st may be read
// only after the failure test and **st only after the test for an empty value.
rpc::Reply status(rpc::CommandContext&, PathArgs a) {
  auto st = read_status(a.path);
  if (!st) return rpc::ErrorText{st.message()};
  if (!*st) return Json(nullptr);
  return repo_status_json(**st);
}

// These three handlers differ only in the function called. The answer covers the batch as a whole
// and carries no result per path, so a caller that needs the new state has to ask for the status
// again.
rpc::Reply stage(rpc::CommandContext&, PathsArgs a) { return rpc::to_reply(stage_paths(a.root, a.paths)); }
rpc::Reply unstage(rpc::CommandContext&, PathsArgs a) { return rpc::to_reply(unstage_paths(a.root, a.paths)); }
rpc::Reply discard(rpc::CommandContext&, PathsArgs a) { return rpc::to_reply(discard_paths(a.root, a.paths)); }

// An amended commit takes the same route as a new one, with the flag passed through. The answer
// describes the commit that was made, so after an amend the caller should use the returned sha in
// place of the one it held before.
rpc::Reply commit(rpc::CommandContext&, CommitArgs a) {
  auto made = commit_changes(a.root, a.message, a.amend);
  if (!made) return rpc::ErrorText{made.message()};
  Json j = Json::object();
  j["sha"] = made->sha;
  j["summary"] = made->summary;
  return j;
}

// As in status, a success may hold no file, and that is answered with null. The caller therefore
// has to keep null (nothing to show) apart from a record whose text is empty (an empty file).
rpc::Reply show(rpc::CommandContext&, ShowArgs a) {
  auto shown = show_file(a.path, a.rev, a.rel);
  if (!shown) return rpc::ErrorText{shown.message()};
  if (!*shown) return Json(nullptr);
  Json j = Json::object();
  // Just the text is moved out, to spare a copy of a possibly large file; binary and encoding are
  // still intact when they are read on the next lines.
  j["text"] = std::move((*shown)->text);
  j["binary"] = (*shown)->binary;
  j["encoding"] = (*shown)->encoding;
  return j;
}

// The side arrives as free text and is not checked here: resolve_side gets it as it was sent, and
// its error text is the answer if it fails.
rpc::Reply resolve(rpc::CommandContext&, ResolveArgs a) {
  auto done = resolve_side(a.root, a.path, a.side);
  if (!done) return rpc::ErrorText{done.message()};
  return Json(*done);
}

// Name and email each carry their own scope, because git can take them from different
// configuration levels, for instance a name set in the repository beside an email set for the
// user. A value and its scope are null together. There is no error path: a missing identity shows
// as nulls.
rpc::Reply identity(rpc::CommandContext&, RootArgs a) {
  Identity id = read_identity(a.root);
  Json j = Json::object();
  j["name"] = id.name ? Json(id.name->value) : Json(nullptr);
  j["email"] = id.email ? Json(id.email->value) : Json(nullptr);
  j["nameScope"] = id.name ? Json(id.name->scope) : Json(nullptr);
  j["emailScope"] = id.email ? Json(id.email->scope) : Json(nullptr);
  return j;
}

// The suffix is needed: a handler called set_identity in this unnamed namespace would hide the
// function of that name which it calls, and string and bool arguments would not bring the outer
// one back into the lookup. The other handlers ending in _cmd that wrap a function of the same
// name follow the same rule.
rpc::Reply set_identity_cmd(rpc::CommandContext&, SetIdentityArgs a) {
  return rpc::to_reply(set_identity(a.root, a.name, a.email, a.global));
}

// Branches and tags: the list, the details of one ref, the actions on one ref, the push of one ref.

struct RefArgs {
  std::string root;
  std::string kind;
  std::string name;
};

// The action and its extra argument are passed on unchecked, so ref_action is the one place that
// interprets them. An absent arg stays absent and does not turn into empty text.
struct RefActionArgs {
  std::string root;
  std::string action;
  std::string name;
  std::optional<std::string> arg;
};

// Written as JSON text directly: a repository can have tens of thousands of branches.
void append_branch_list_json(std::string& out, const std::vector<BranchEntry>& list) {
  // reserve takes a total capacity, so what out already holds is added first. The 160 bytes per
  // branch are an estimate and not a limit: 10,000 branches reserve about 1.6 MB at once, and
  // longer entries merely make the string grow again.
  out.reserve(out.size() + list.size() * 160);
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    const BranchEntry& e = list[i];
    // The comma belongs to the start of each entry after the first, so two branches give
    // [{...},{...}] and an empty list gives []. Fixed pieces go out raw; values go through
    // append_json_text, which has to supply the quotes because the raw pieces around them have
    // none.
    append_json_raw(out, i ? ",{\"name\":" : "{\"name\":");
    append_json_text(out, e.name);
    append_json_raw(out, e.remote ? ",\"remote\":true" : ",\"remote\":false");
    // Both variants end with the upstream key, so exactly one value, a text or null, must follow
    // directly. A member inserted here has to go into both strings.
    append_json_raw(out, e.current ? ",\"current\":true,\"upstream\":" : ",\"current\":false,\"upstream\":");
    if (e.upstream)
      append_json_text(out, *e.upstream);
    else
      append_json_raw(out, "null");
    append_json_raw(out, ",\"sha\":");
    append_json_text(out, e.sha);
    append_json_raw(out, ",\"time\":");
    append_json_int(out, e.time);
    append_json_raw(out, ",\"summary\":");
    append_json_text(out, e.summary);
    out += '}';
  }
  out += ']';
}

// The error is tested before any text is built. The finished string is handed over as raw JSON, so
// it must be one complete value; nothing in this handler parses it again.
rpc::Reply branches(rpc::CommandContext&, RootArgs a) {
  auto list = list_branches(a.root);
  if (!list) return rpc::ErrorText{list.message()};
  std::string out;
  append_branch_list_json(out, *list);
  return rpc::RawJson{std::move(out)};
}

// upstream, base and base_sha are each tested separately, so one may be null while the others hold
// text. The remaining members are present in each successful answer.
rpc::Reply branch_info_cmd(rpc::CommandContext&, RefArgs a) {
  auto info = branch_info(a.root, a.kind, a.name);
  if (!info) return rpc::ErrorText{info.message()};
  Json j = Json::object();
  j["name"] = info->name;
  j["sha"] = info->sha;
  j["fullSha"] = info->full_sha;
  j["current"] = info->current;
  j["upstream"] = text_or_null(info->upstream);
  j["base"] = text_or_null(info->base);
  j["baseSha"] = text_or_null(info->base_sha);
  j["unmerged"] = info->unmerged;
  j["defaultBranch"] = info->default_branch;
  return j;
}

rpc::Reply ref_action_cmd(rpc::CommandContext&, RefActionArgs a) {
  auto done = ref_action(a.root, a.action, a.name, a.arg);
  if (!done) return rpc::ErrorText{done.message()};
  return Json(text::to_valid_utf8(*done));
}

// upToDate and gone are part of a successful answer, so the caller must look at them and not take
// the absence of an error to mean that something was sent.
rpc::Reply push_ref_cmd(rpc::CommandContext&, RefArgs a) {
  auto pushed = push_ref(a.root, a.kind, a.name);
  if (!pushed) return rpc::ErrorText{pushed.message()};
  Json j = Json::object();
  j["remote"] = pushed->remote;
  j["branch"] = pushed->branch;
  j["upToDate"] = pushed->up_to_date;
  j["tracking"] = text_or_null(pushed->tracking);
  j["was"] = text_or_null(pushed->was);
  j["gone"] = pushed->gone;
  return j;
}


// Stash and history: the stash list and its actions, file history, a commit's files and the
// unpushed commits.

struct StashPushArgs {
  std::string root;
  std::string message;
  bool untracked = false;
};

struct RootShaArgs {
  std::string root;
  std::string sha;
};

// The op is kept as text here and turned into its enum by parse_stash_op in the handler, before
// the stash is touched.
struct StashOpArgs {
  std::string root;
  std::string sha;
  std::string op;
};

// Both numbers are unsigned, so a negative position or size has no form here.
struct LogArgs {
  std::string path;
  std::uint32_t skip = 0;
  std::uint32_t limit = 0;
};

// The lists are written as JSON text directly: a stash list or a commit's files can run to
// thousands of entries.
template <class T, class Write>
rpc::Reply list_reply(const Result<T>& list, Write write) {
  // Works with any result whose value the given writer can append to a string. The writer also
  // runs for an empty list and must then still write valid JSON. The list may be a temporary of
  // the caller's return expression: it lives until the reply is built, and the reply owns its text
  // and does not refer to the list.
  if (!list) return rpc::ErrorText{list.message()};
  std::string out;
  write(out, *list);
  return rpc::RawJson{std::move(out)};
}

rpc::Reply stash_list(rpc::CommandContext&, RootArgs a) {
  return list_reply(list_stashes(a.root), append_stash_list_json);
}

rpc::Reply stash_push_cmd(rpc::CommandContext&, StashPushArgs a) {
  auto id = stash_push(a.root, a.message, a.untracked);
  if (!id) return rpc::ErrorText{id.message()};
  return Json(*id);
}

rpc::Reply stash_files_cmd(rpc::CommandContext&, RootShaArgs a) {
  return list_reply(stash_files(a.root, a.sha), append_changed_files_json);
}

// An unknown op is refused by the parser before stash_op runs. Conflicts count as a success with
// the text "conflicts", since the operation ran and left work for the user; other successful
// outcomes answer "ok". A caller that checks just for errors would miss the conflicts.
rpc::Reply stash_op_cmd(rpc::CommandContext&, StashOpArgs a) {
  auto op = parse_stash_op(a.op);
  if (!op) return rpc::ErrorText{op.message()};
  auto done = stash_op(a.root, a.sha, *op);
  if (!done) return rpc::ErrorText{done.message()};
  return Json(*done == StashOpOutcome::Conflicts ? "conflicts" : "ok");
}

// The page is filled by position from two numbers of the same type, so swapping them would still
// compile. For example, skip 50 with limit 25 asks for the third page of 25.
rpc::Reply log_cmd(rpc::CommandContext&, LogArgs a) {
  return list_reply(read_history(a.path, HistoryPage{a.skip, a.limit}), append_history_json);
}

rpc::Reply commit_files_cmd(rpc::CommandContext&, RootShaArgs a) {
  return list_reply(commit_files(a.root, a.sha), append_changed_files_json);
}

// This function gives its value directly and not as a Result, so the handler has no error text to
// answer with.
rpc::Reply unpushed(rpc::CommandContext&, RootArgs a) { return Json(unpushed_commits(a.root)); }

// Remotes, their network operations and GitHub.
struct RemoteOpArgs {
  std::string root;
  std::string op;
};

struct RemoteArgs {
  std::string root;
  std::string name;
  std::string url;
};

struct SignInArgs {
  std::string root;
  std::optional<std::string> token;  // only without Git Credential Manager; never answered or logged
};

struct GithubRepoArgs {
  std::string root;
  std::string url;
  std::optional<std::string> account;
};

struct CreateRepoArgs {
  std::string root;
  std::string name;
  // Named differently from its wire member "private", because that word is reserved in C++; the
  // row of github_create_repo connects the two.
  bool is_private = false;
  std::optional<std::string> account;
};

rpc::Reply remote_op(rpc::CommandContext&, RemoteOpArgs a) { return rpc::to_reply(run_remote_operation(a.root, a.op)); }
// Cancelling is a command of its own that names just the root, so it addresses the repository's
// remote operations together and cannot pick out a single one.
rpc::Reply cancel_remote(rpc::CommandContext&, RootArgs a) { return Json(cancel_remote_operations(a.root)); }
rpc::Reply add_remote_cmd(rpc::CommandContext&, RemoteArgs a) { return rpc::to_reply(add_remote(a.root, a.name, a.url)); }
rpc::Reply set_remote_url_cmd(rpc::CommandContext&, RemoteArgs a) {
  return rpc::to_reply(set_remote_url(a.root, a.name, a.url));
}
rpc::Reply sign_in(rpc::CommandContext&, SignInArgs a) {
  return rpc::to_reply(github_sign_in(a.root, a.token, github_endpoints()));
}
rpc::Reply accounts_list(rpc::CommandContext&, RootArgs a) { return rpc::to_reply(github_accounts(a.root, github_endpoints())); }
// A successful lookup may hold no repository, which is answered with null; hence the second test
// before to_json. Creating a repository has no such empty success, so create_repo needs one test
// only.
rpc::Reply repo_lookup(rpc::CommandContext&, GithubRepoArgs a) {
  auto repo = github_repo(a.root, a.url, a.account, github_endpoints());
  if (!repo) return rpc::ErrorText{repo.message()};
  return *repo ? (*repo)->to_json() : Json(nullptr);
}
rpc::Reply create_repo(rpc::CommandContext&, CreateRepoArgs a) {
  auto repo = github_create_repo(a.root, a.name, a.is_private, a.account, github_endpoints());
  if (!repo) return rpc::ErrorText{repo.message()};
  return repo->to_json();
}

// Revisions: comparisons, merge bases, tags and upstreams.

struct CompareArgs {
  // The right side is optional and is handed to git_diff_files as absent, which is not the same as
  // an empty revision name.
  std::string root;
  std::string left;
  std::optional<std::string> right;
};

struct MergeBaseArgs {
  std::string root;
  std::string left;
  std::string right;
};

// The first test is for a failed call, the second for a call that succeeded without finding a
// base. The latter is null and no error, so callers must be ready for two revisions without a
// common ancestor.
rpc::Reply merge_base_cmd(rpc::CommandContext&, MergeBaseArgs a) {
  auto base = git_merge_base(a.root, a.left, a.right);
  if (!base) return rpc::ErrorText{base.message()};
  return *base ? Json(**base) : Json(nullptr);
}

rpc::Reply diff_files_cmd(rpc::CommandContext&, CompareArgs a) {
  return list_reply(git_diff_files(a.root, a.left, a.right), append_diff_files_json);
}

rpc::Reply tags_cmd(rpc::CommandContext&, RootArgs a) { return list_reply(git_tags(a.root), append_tags_json); }

rpc::Reply ref_info_cmd(rpc::CommandContext&, RootArgs a) { return list_reply(git_ref_info(a.root), append_ref_info_json); }

// Merging, rebasing, the force-push preview and switching branches.

struct TargetArgs {
  std::string root;
  std::string target;
};

struct MergeArgs {
  std::string root;
  std::string target;
  std::string mode;
  std::optional<bool> allow_dirty;  // missing or null: false
};

struct CheckoutArgs {
  std::string root;
  std::string name;
  bool create = false;
};

rpc::Reply merge_preview_cmd(rpc::CommandContext&, TargetArgs a) {
  return list_reply(git_merge_preview(a.root, a.target), append_merge_preview_json);
}

// The mode is passed as text for git_merge to interpret. A missing allowDirty counts as false, so
// a merge that permits a dirty tree has to be asked for explicitly. Both report and error text are
// converted, because git's messages can quote names that are not UTF-8.
rpc::Reply merge_cmd(rpc::CommandContext&, MergeArgs a) {
  auto report = git_merge(a.root, a.target, a.mode, a.allow_dirty.value_or(false));
  if (!report) return rpc::ErrorText{text::to_valid_utf8(report.message())};
  return Json(text::to_valid_utf8(*report));
}

rpc::Reply rebase_cmd(rpc::CommandContext&, TargetArgs a) {
  auto report = git_rebase(a.root, a.target);
  if (!report) return rpc::ErrorText{text::to_valid_utf8(report.message())};
  return Json(text::to_valid_utf8(*report));
}

rpc::Reply force_push_preview_cmd(rpc::CommandContext&, RootArgs a) {
  return list_reply(git_force_push_preview(a.root), append_force_push_preview_json);
}

// Success is answered with null and does not tell which branch is now current. That can differ
// from the name sent: "origin/topic" as a remote branch ends on local "topic", while a local
// branch really called "origin/topic" wins over it. The caller has to read the status to know.
rpc::Reply checkout_cmd(rpc::CommandContext&, CheckoutArgs a) {
  auto done = git_checkout(a.root, a.name, a.create);
  if (!done) return rpc::ErrorText{done.message()};
  return Json(nullptr);
}

// Line staging and blame: the picked lines of one file staged, unstaged or discarded, and the
// commit of every line of a text.

struct ApplyLinesArgs {
  // picks and expect are records within the arguments and not plain values. They are filled by the
  // two read_record overloads below, so a member added to either type must be added there as well.
  std::string root;
  std::string path;
  std::string mode;
  std::vector<LinePick> picks;
  ExpectedTexts expect;
  std::optional<std::string> orig;
};

// contents, encoding and eol can each be absent independently, and git_blame receives them that
// way; absent contents are therefore distinct from an empty text.
struct BlameArgs {
  std::string path;
  std::optional<std::string> contents;
  std::optional<std::string> encoding;
  std::optional<std::string> eol;
};

rpc::Reply apply_lines_cmd(rpc::CommandContext&, ApplyLinesArgs a) {
  return rpc::to_reply(git_apply_lines(a.root, a.path, a.mode, a.picks, a.expect, a.orig));
}

// Written as JSON text directly: a long file has one index per line.
void append_blame_json(std::string& out, const BlameResult& blame) {
  // An estimate again: 200 bytes per commit, 4 per line and 32 for the frame. With 50 commits and
  // 2,000 lines that is 10,000 + 8,000 + 32 = 18,032 bytes. Four bytes cover a comma and an index
  // of up to three digits; longer ones just make the string grow.
  out.reserve(out.size() + blame.commits.size() * 200 + blame.lines.size() * 4 + 32);
  append_json_raw(out, "{\"commits\":[");
  for (std::size_t i = 0; i < blame.commits.size(); ++i) {
    const BlameCommit& c = blame.commits[i];
    append_json_raw(out, i ? ",{\"sha\":" : "{\"sha\":");
    append_json_text(out, c.sha);
    append_json_raw(out, ",\"short\":");
    append_json_text(out, c.short_sha);
    append_json_raw(out, ",\"author\":");
    append_json_text(out, c.author);
    append_json_raw(out, ",\"email\":");
    append_json_text(out, c.email);
    append_json_raw(out, ",\"time\":");
    append_json_int(out, c.time);
    append_json_raw(out, ",\"summary\":");
    append_json_text(out, c.summary);
    // This piece also closes the commit's object, so a new member has to be written before it or
    // into both variants.
    append_json_raw(out, c.uncommitted ? ",\"uncommitted\":true}" : ",\"uncommitted\":false}");
  }
  append_json_raw(out, "],\"lines\":[");
  // The indices are copied unchanged, so {0, 0, 1} is written as 0,0,1. They keep their meaning
  // only while the commits above are written in the order of blame.commits, without sorting or
  // leaving any out.
  for (std::size_t i = 0; i < blame.lines.size(); ++i) {
    if (i) out += ',';
    append_json_int(out, blame.lines[i]);
  }
  append_json_raw(out, "]}");
}

// A success may hold no blame at all, which is answered with null and not with an object of two
// empty arrays.
rpc::Reply blame_cmd(rpc::CommandContext&, BlameArgs a) {
  auto blame = git_blame(a.path, a.contents, a.encoding, a.eol);
  if (!blame) return rpc::ErrorText{blame.message()};
  if (!*blame) return Json(nullptr);
  std::string out;
  append_blame_json(out, **blame);
  return rpc::RawJson{std::move(out)};
}

}  // namespace

// The records inside the arguments of `git_apply_lines` (found by the argument reader).
Status read_record(const Json& value, LinePick& out) {
  // One loop serves the four members because their member pointers have the same type; a member of
  // another type needs its own read_member call. Reading stops at the first failure and returns
  // it, with the members read before it already stored in out.
  for (auto [name, member] : {std::pair{"oldStart", &LinePick::old_start}, std::pair{"oldCount", &LinePick::old_count},
                              std::pair{"newStart", &LinePick::new_start}, std::pair{"newCount", &LinePick::new_count}})
    if (auto s = rpc::read_member(value, name, out.*member); !s) return s;
  return {};
}

// This overload and the one above stand outside the unnamed namespace on purpose: lookup by
// argument type does not search an unnamed namespace, so the reader's templates would not find
// them there. The members are read in turn, and the first that fails decides the error.
Status read_record(const Json& value, ExpectedTexts& out) {
  if (auto s = rpc::read_member(value, "left", out.left); !s) return s;
  if (auto s = rpc::read_member(value, "right", out.right); !s) return s;
  return rpc::read_member(value, "encoding", out.encoding);
}

namespace {
// The commit graph: its pages, HEAD, git's commit-graph file, the whole-history search and
// one commit's details.

struct GraphArgs {
  std::string root;
  bool all = false;
  std::uint32_t skip = 0;
  std::uint32_t limit = 0;
  std::optional<std::string> order;
};

struct GraphSearchArgs {
  std::string root;
  bool all = false;
  std::string query;
  std::uint32_t limit = 0;
};

// The page is built by position: all, skip, limit, order. Consecutive pages fit together only if
// all and order stay the same between calls; with a limit of 500, the second page has skip 500.
// The order text is parsed here without an error path of its own.
rpc::Reply graph_cmd(rpc::CommandContext&, GraphArgs a) {
  return list_reply(git_graph(a.root, GraphPage{a.all, a.skip, a.limit, parse_graph_order(a.order)}),
                    append_graph_commits_json);
}

// A missing sha is answered with null, so the caller cannot learn a reason for it from this
// command.
rpc::Reply head_sha_cmd(rpc::CommandContext&, RootArgs a) {
  auto sha = git_head_sha(a.root);
  return sha ? Json(*sha) : Json(nullptr);
}

rpc::Reply graph_indexed_cmd(rpc::CommandContext&, RootArgs a) { return Json(git_graph_indexed(a.root)); }

rpc::Reply graph_index_cmd(rpc::CommandContext&, RootArgs a) { return rpc::to_reply(git_graph_index(a.root)); }

// Uses the same writer as git_graph, so the page can read hits and graph pages with the same code.
// There is a limit but no skip: further hits are reached with a larger limit, not with a next
// page.
rpc::Reply graph_search_cmd(rpc::CommandContext&, GraphSearchArgs a) {
  return list_reply(git_graph_search(a.root, a.all, a.query, a.limit), append_graph_commits_json);
}

// list_reply fits here although the answer concerns a single commit, as it needs no more than a
// result and a matching writer.
rpc::Reply commit_detail_cmd(rpc::CommandContext&, RootShaArgs a) {
  return list_reply(git_commit_detail(a.root, a.sha), append_commit_detail_json);
}

}  // namespace

// Each row ties a wire name to its kind, its fields and its handler. The type given to add must be
// the struct the handler takes, and the field list says which wire member fills which struct
// member. Wire names are what callers send, so renaming one breaks them even though the code still
// compiles.
void register_commands(rpc::CommandTable& table) {
  using rpc::CommandKind;
  using rpc::field;
  using rpc::path_field;
  const auto async = CommandKind::Async;
  table.add("git_available", async, available);
  table.add<PathArgs>("git_find_root", async, {path_field("path", &PathArgs::path)}, find_root);
  table.add<PathArgs>("git_init", async, {path_field("path", &PathArgs::path)}, init);
  table.add<PathArgs>("git_status", async, {path_field("path", &PathArgs::path)}, status);
  // One list for three rows keeps their wire names alike. It is a lambda so that each row gets a
  // vector of its own.
  auto paths_fields = [] {
    return std::vector<rpc::Field<PathsArgs>>{path_field("root", &PathsArgs::root), path_field("paths", &PathsArgs::paths)};
  };
  table.add<PathsArgs>("git_stage", async, paths_fields(), stage);
  table.add<PathsArgs>("git_unstage", async, paths_fields(), unstage);
  table.add<PathsArgs>("git_discard", async, paths_fields(), discard);
  // The message is a system_field, as are the revision names and targets further down, so a NUL in
  // it is refused instead of cutting the text short where git receives it.
  table.add<CommitArgs>("git_commit", async,
                        {path_field("root", &CommitArgs::root), rpc::system_field("message", &CommitArgs::message),
                         field("amend", &CommitArgs::amend)},
                        commit);
  table.add<ShowArgs>("git_show", async,
                      {path_field("path", &ShowArgs::path), rpc::system_field("rev", &ShowArgs::rev), path_field("rel", &ShowArgs::rel)}, show);
  table.add<ResolveArgs>("git_resolve_side", async,
                         {path_field("root", &ResolveArgs::root), path_field("path", &ResolveArgs::path),
                          field("side", &ResolveArgs::side)},
                         resolve);
  table.add<RootArgs>("git_identity", async, {path_field("root", &RootArgs::root)}, identity);
  table.add<SetIdentityArgs>("git_set_identity", async,
                             {path_field("root", &SetIdentityArgs::root), field("name", &SetIdentityArgs::name),
                              field("email", &SetIdentityArgs::email), field("global", &SetIdentityArgs::global)},
                             set_identity_cmd);

  // Branches and tags.
  table.add<RootArgs>("git_branches", async, {path_field("root", &RootArgs::root)}, branches);
  auto ref_fields = [] {
    return std::vector<rpc::Field<RefArgs>>{path_field("root", &RefArgs::root), field("kind", &RefArgs::kind),
                                            field("name", &RefArgs::name)};
  };
  table.add<RefArgs>("git_branch_info", async, ref_fields(), branch_info_cmd);
  table.add<RefActionArgs>("git_ref_action", async,
                           {path_field("root", &RefActionArgs::root), field("action", &RefActionArgs::action),
                            field("name", &RefActionArgs::name), field("arg", &RefActionArgs::arg)},
                           ref_action_cmd);
  table.add<RefArgs>("git_push_ref", async, ref_fields(), push_ref_cmd);

  // Stash and history. Roots and paths go to git as they stand, so a NUL in one is refused.
  using rpc::path_field;
  using rpc::system_field;
  table.add<RootArgs>("git_stash_list", async, {path_field("root", &RootArgs::root)}, stash_list);
  table.add<StashPushArgs>("git_stash_push", async,
                           {path_field("root", &StashPushArgs::root), system_field("message", &StashPushArgs::message),
                            field("untracked", &StashPushArgs::untracked)},
                           stash_push_cmd);
  // Used by three rows: git_stash_files, git_commit_files and, at the very end, git_commit_detail.
  // A change here alters all of them.
  auto root_sha_fields = [] {
    return std::vector<rpc::Field<RootShaArgs>>{path_field("root", &RootShaArgs::root),
                                                field("sha", &RootShaArgs::sha)};
  };
  table.add<RootShaArgs>("git_stash_files", async, root_sha_fields(), stash_files_cmd);
  table.add<StashOpArgs>("git_stash_op", async,
                         {path_field("root", &StashOpArgs::root), field("sha", &StashOpArgs::sha),
                          field("op", &StashOpArgs::op)},
                         stash_op_cmd);
  table.add<LogArgs>("git_log", async,
                     {path_field("path", &LogArgs::path), field("skip", &LogArgs::skip),
                      field("limit", &LogArgs::limit)},
                     log_cmd);
  table.add<RootShaArgs>("git_commit_files", async, root_sha_fields(), commit_files_cmd);
  table.add<RootArgs>("git_unpushed", async, {path_field("root", &RootArgs::root)}, unpushed);
  // Remotes, their network operations and GitHub.
  table.add<RemoteOpArgs>("git_remote", async, {path_field("root", &RemoteOpArgs::root), field("op", &RemoteOpArgs::op)},
                          remote_op);
  table.add<RootArgs>("git_cancel_remote", async, {path_field("root", &RootArgs::root)}, cancel_remote);
  auto remote_fields = [] {
    return std::vector<rpc::Field<RemoteArgs>>{path_field("root", &RemoteArgs::root), field("name", &RemoteArgs::name),
                                               field("url", &RemoteArgs::url)};
  };
  table.add<RemoteArgs>("git_add_remote", async, remote_fields(), add_remote_cmd);
  table.add<RemoteArgs>("git_set_remote_url", async, remote_fields(), set_remote_url_cmd);
  table.add<SignInArgs>("github_sign_in", async, {path_field("root", &SignInArgs::root), field("token", &SignInArgs::token)},
                        sign_in);
  table.add<RootArgs>("github_accounts_list", async, {path_field("root", &RootArgs::root)}, accounts_list);
  table.add<GithubRepoArgs>("github_repo", async,
                            {path_field("root", &GithubRepoArgs::root), field("url", &GithubRepoArgs::url),
                             field("account", &GithubRepoArgs::account)},
                            repo_lookup);
  table.add<CreateRepoArgs>("github_create_repo", async,
                            {path_field("root", &CreateRepoArgs::root), field("name", &CreateRepoArgs::name),
                             field("private", &CreateRepoArgs::is_private), field("account", &CreateRepoArgs::account)},
                            create_repo);

  // Revisions: comparisons, merge bases, tags and upstreams. Revision names go to git as
  // arguments, so a NUL in one is refused.
  table.add<MergeBaseArgs>("git_merge_base", async,
                           {path_field("root", &MergeBaseArgs::root), system_field("left", &MergeBaseArgs::left),
                            system_field("right", &MergeBaseArgs::right)},
                           merge_base_cmd);
  table.add<CompareArgs>("git_diff_files", async,
                         {path_field("root", &CompareArgs::root), system_field("left", &CompareArgs::left),
                          system_field("right", &CompareArgs::right)},
                         diff_files_cmd);
  table.add<RootArgs>("git_tags", async, {path_field("root", &RootArgs::root)}, tags_cmd);
  table.add<RootArgs>("git_ref_info", async, {path_field("root", &RootArgs::root)}, ref_info_cmd);

  // Merging, rebasing, the force-push preview and switching branches. Targets and names go to
  // git as arguments, so a NUL in one is refused.
  auto target_fields = [] {
    // Serves the preview and the rebase. git_merge lists its fields itself, because these are
    // bound to members of TargetArgs and cannot fill a MergeArgs.
    return std::vector<rpc::Field<TargetArgs>>{path_field("root", &TargetArgs::root),
                                               system_field("target", &TargetArgs::target)};
  };
  table.add<TargetArgs>("git_merge_preview", async, target_fields(), merge_preview_cmd);
  table.add<MergeArgs>("git_merge", async,
                       {path_field("root", &MergeArgs::root), system_field("target", &MergeArgs::target),
                        field("mode", &MergeArgs::mode), field("allowDirty", &MergeArgs::allow_dirty)},
                       merge_cmd);
  table.add<TargetArgs>("git_rebase", async, target_fields(), rebase_cmd);
  table.add<RootArgs>("git_force_push_preview", async, {path_field("root", &RootArgs::root)}, force_push_preview_cmd);
  table.add<CheckoutArgs>("git_checkout", async,
                          {path_field("root", &CheckoutArgs::root), system_field("name", &CheckoutArgs::name),
                           field("create", &CheckoutArgs::create)},
                          checkout_cmd);

  // Line staging and blame. Paths go to git as they stand, so a NUL in one is refused; the
  // editor's text goes to git on standard input and may hold anything.
  table.add<ApplyLinesArgs>("git_apply_lines", async,
                            {path_field("root", &ApplyLinesArgs::root), path_field("path", &ApplyLinesArgs::path),
                             field("mode", &ApplyLinesArgs::mode), field("picks", &ApplyLinesArgs::picks),
                             field("expect", &ApplyLinesArgs::expect), path_field("orig", &ApplyLinesArgs::orig)},
                            apply_lines_cmd);
  table.add<BlameArgs>("git_blame", async,
                       {path_field("path", &BlameArgs::path), field("contents", &BlameArgs::contents),
                        field("encoding", &BlameArgs::encoding), field("eol", &BlameArgs::eol)},
                       blame_cmd);
  // The commit graph. The query goes to git inside its options' arguments, so a NUL in it is
  // refused.
  table.add<GraphArgs>("git_graph", async,
                       {path_field("root", &GraphArgs::root), field("all", &GraphArgs::all),
                        field("skip", &GraphArgs::skip), field("limit", &GraphArgs::limit),
                        field("order", &GraphArgs::order)},
                       graph_cmd);
  table.add<RootArgs>("git_head_sha", async, {path_field("root", &RootArgs::root)}, head_sha_cmd);
  table.add<RootArgs>("git_graph_indexed", async, {path_field("root", &RootArgs::root)}, graph_indexed_cmd);
  table.add<RootArgs>("git_graph_index", async, {path_field("root", &RootArgs::root)}, graph_index_cmd);
  table.add<GraphSearchArgs>("git_graph_search", async,
                             {path_field("root", &GraphSearchArgs::root), field("all", &GraphSearchArgs::all),
                              system_field("query", &GraphSearchArgs::query), field("limit", &GraphSearchArgs::limit)},
                             graph_search_cmd);
  table.add<RootShaArgs>("git_commit_detail", async, root_sha_fields(), commit_detail_cmd);
}

}  // namespace ombrix::git
