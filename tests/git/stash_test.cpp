/*
 * Runs the stash functions against throwaway git repositories, and checks their text parsing and
 * JSON writing on fixed input without one. The repository tests share a fixture that starts from
 * one commit with two files. They push a stash, keep the commit id that comes back, and use that
 * id for later listing, applying, popping or dropping. Many of them then compare file contents,
 * short status or git's own stash list with a copy taken earlier, because a refused operation has
 * to leave the repository as it was. Expected error texts are compared word for word, so a change
 * of wording in the code under test shows up here.
 */
#include "git/stash.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>

#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;
using namespace std::string_view_literals;

// Removes trailing line ends only, so spaces at the end of git output survive. The empty check
// comes first because back() on an empty string is undefined.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Fixture with a sandbox and one repository on its first commit. The sandbox must be declared
// before the repository: the repository's path is built from it, and members are destroyed in
// reverse order.
class StashTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};

  void SetUp() override {
    repo.write("a.txt", "one\n");
    repo.write("b.txt", "bee\n");
    repo.commit_all("first");
  }

  // Records a failed listing as a non-fatal failure and returns an empty list. Tests therefore
  // check the size with ASSERT before they index into the result.
  std::vector<StashEntry> stashes() {
    auto list = list_stashes(repo.root());
    if (!list) ADD_FAILURE() << list.message();
    return list ? *list : std::vector<StashEntry>{};
  }

  // Returns the commit id of the new stash, or an empty string after recording the failure. The
  // defaults push tracked changes only, with no message.
  std::string push(const std::string& message = "", bool untracked = false) {
    auto id = stash_push(repo.root(), message, untracked);
    if (!id) ADD_FAILURE() << id.message();
    return id ? *id : std::string();
  }

  // Turns the outcome into text so that one comparison covers both cases. An operation that
  // unexpectedly succeeds yields "<succeeded>", which matches none of the expected error messages.
  std::string op_error(const std::string& sha, StashOp op) {
    auto done = stash_op(repo.root(), sha, op);
    return done ? std::string("<succeeded>") : done.message();
  }

  // The stash ids as git lists them, for "nothing changed" checks.
  std::string git_stash_list() { return repo.git({"stash", "list", "--format=%H %s"}); }
};

TEST(StashListParser, FieldsAndSkippedRecords) {
  // Records start with 0x1e and their seven fields are split by NUL. The literals are broken up on
  // purpose: in "\x1e" "aaaa" the hex escape would otherwise swallow the letters, and in "\0"
  // "1700000000" the octal escape would swallow digits. The sv suffix keeps the length, so the
  // text does not end at the first NUL.
  const auto out =
      "\x1e" "aaaa\0aa\0base1 index1 untracked1\0Ann\0ann@x\0" "1700000000\0On main: with untracked\n\0"
      "\x1e" " bbbb \0bb\0base2 index2\0Bob\0\0not-a-time\0subject\r\n\0"
      "\x1e" "cccc\0cc\0\0Cy\0c@x\0" "1\0no parents\0"       // no parent: skipped
      "\x1e" "dddd\0dd\0base4\0Di\0d@x\0" "2"                 // six fields: skipped
      "\x1e\x1e" "eeee\0ee\0 base5  \0E\0e@x\0-5\0\0"sv;       // empty record, blank parents around one
  // The first parent becomes the base, and a third parent is what sets the untracked flag: "base1
  // index1 untracked1" gives true, "base2 index2" gives false. Blanks around ids and the line end
  // after a subject are cut, and "not-a-time" reads as 0. Records cccc and dddd are missing
  // without disturbing eeee after them.
  std::vector<StashEntry> expected = {
      {"aaaa", "aa", "base1", "Ann", "ann@x", 1700000000, "On main: with untracked", true},
      {"bbbb", "bb", "base2", "Bob", "", 0, "subject", false},
      {"eeee", "ee", "base5", "E", "e@x", -5, "", false},
  };
  EXPECT_EQ(parse_stash_list(out), expected);
  EXPECT_TRUE(parse_stash_list("").empty());
}

TEST(StashListParser, TimeFieldsOutsideTheRangeReadAsZero) {
  // Builds one record around the given time field. It returns -1 if the parser did not produce
  // exactly one entry, so a dropped record cannot pass for a time of 0.
  auto time_of = [](std::string field) {
    std::string rec = "\x1e" "s" + std::string("\0h\0p\0a\0e\0"sv) + field + std::string("\0x"sv);
    auto list = parse_stash_list(rec);
    return list.size() == 1 ? list[0].time : -1;
  };
  EXPECT_EQ(time_of("+42"), 42);
  // The smallest value has a magnitude one larger than INT64_MAX, so a parser that reads the
  // digits first and negates afterwards would overflow here.
  EXPECT_EQ(time_of("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(time_of("9223372036854775807"), INT64_MAX);
  // A bad time costs only the time, not the record. 9223372036854775808 is one above INT64_MAX and
  // gives 0 instead of being held at the maximum, and "12a" gives 0 instead of 12.
  for (std::string bad : {"", "+", "-", "9223372036854775808", "12a", " 1", "0x10"}) EXPECT_EQ(time_of(bad), 0) << bad;
}

TEST(StashListJson, KeysInOrderAndEscapes) {
  std::string out;
  // The comparison is on the exact text, so key order counts as well as content. The quote and the
  // tab must come out escaped, the negative time stays a bare number, and an empty subject is
  // still written as a key.
  append_stash_list_json(out, {{"s", "h", "b", "A \"q\"", "e", -5, "tab\there", true},
                               {"s2", "h2", "b2", "B", "f", 7, "", false}});
  EXPECT_EQ(out,
            R"([{"sha":"s","short":"h","base":"b","author":"A \"q\"","email":"e","time":-5,"subject":"tab\there",)"
            R"("untracked":true},{"sha":"s2","short":"h2","base":"b2","author":"B","email":"f","time":7,"subject":"",)"
            R"("untracked":false}])");
}

TEST(StashCommand, OnlyItsOwnLeadingOptionsAndNoLiteralPathspecs) {
  GitCommand cmd = git_stash_command("/r o/ot");
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"-C", "/r o/ot", "-c", "core.quotepath=off", "-c", "color.ui=false"}));
  // An environment entry without a value stands for a variable to remove, as opposed to one set to
  // an empty string. The first entry with the name decides.
  auto removed = [&](const std::string& name) {
    for (const auto& e : cmd.env)
      if (e.name == name) return !e.value.has_value();
    return false;
  };
  // With this variable inherited, git would leave untracked files behind on a push; a later test
  // runs that case for real. GIT_DIR and GIT_INDEX_FILE would point git at another repository or
  // index than the one given with -C.
  EXPECT_TRUE(removed("GIT_LITERAL_PATHSPECS"));
  EXPECT_TRUE(removed("GIT_DIR"));
  EXPECT_TRUE(removed("GIT_INDEX_FILE"));
  bool english = false;
  // The locale is fixed because error texts from git are passed on and compared in English by the
  // tests below.
  for (const auto& e : cmd.env) english |= e.name == "LC_ALL" && e.value == "C.UTF-8";
  EXPECT_TRUE(english);
}

TEST_F(StashTest, PushWithAndWithoutUntrackedFiles) {
  repo.write("a.txt", "two\n");
  // The blanks around the message must not reach the subject, which is checked further down as "On
  // main: keep this".
  std::string plain = push("  keep this  ");
  EXPECT_EQ(repo.read("a.txt"), "one\n");
  repo.write("b.txt", "changed\n");
  repo.write("new/u.txt", "untracked\n");
  std::string with_untracked = push("", true);
  EXPECT_FALSE(repo.exists("new/u.txt"));

  auto list = stashes();
  // Stops the test before list[1] is read if a stash is missing. The newest stash comes first, so
  // the second push is entry 0.
  ASSERT_EQ(list.size(), 2u);
  const std::string head = repo.head();
  EXPECT_EQ(list[0].sha, with_untracked);
  EXPECT_TRUE(list[0].untracked);
  EXPECT_EQ(list[0].base, head);
  // rfind with position 0 can only match at the start, which makes this a prefix check. The rest
  // of git's default subject holds a commit id that differs from run to run.
  EXPECT_EQ(list[0].subject.rfind("WIP on main: ", 0), 0u) << list[0].subject;
  EXPECT_EQ(list[1].sha, plain);
  EXPECT_FALSE(list[1].untracked);
  EXPECT_EQ(list[1].subject, "On main: keep this");
  EXPECT_EQ(list[1].author, "Test User");
  EXPECT_EQ(list[1].email, "test@example.com");
  EXPECT_GT(list[1].time, 0);
  EXPECT_EQ(list[1].short_id, trimmed(repo.git({"rev-parse", "--short", plain})));

  auto files = stash_files(repo.root(), with_untracked);
  ASSERT_TRUE(files) << files.message();
  // Tracked and untracked files arrive in one list: b.txt is marked "M" against the base, and
  // new/u.txt gets "?" because it comes from the untracked part of the stash.
  std::vector<ChangedFile> expected = {
      {repo.path("b.txt"), "b.txt", "M", std::nullopt},
      {repo.path("new/u.txt"), "new/u.txt", "?", std::nullopt},
  };
  EXPECT_EQ(*files, expected);
  // A stash pushed without untracked files has no third parent, and that gives an empty list.
  EXPECT_EQ(stash_untracked_files(repo.root(), plain), std::vector<std::string>{});
}

TEST_F(StashTest, MessageOfSpacesGetsGitsDefaultSubject) {
  repo.write("a.txt", "two\n");
  push("   \t ");
  auto list = stashes();
  ASSERT_EQ(list.size(), 1u);
  // A message of blanks counts as no message. Git then writes its own subject from the branch, the
  // short id and the subject of the current commit, so the expected text is built from git log.
  EXPECT_EQ(list[0].subject, "WIP on main: " + trimmed(repo.git({"log", "-1", "--format=%h %s"})));
}

TEST_F(StashTest, PushRefusals) {
  // Nothing to save: git succeeds without a stash; the top of the list tells.
  EXPECT_EQ(stash_push(repo.root(), "m", false).message(), "There are no uncommitted changes to stash.");
  // After this push the working tree is clean again but a stash exists. The second refusal shows
  // that the older stash at the top is not mistaken for the result of the new push.
  repo.write("a.txt", "two\n");
  push();
  const std::string before = git_stash_list();
  EXPECT_EQ(stash_push(repo.root(), "", true).message(), "There are no uncommitted changes to stash.");
  EXPECT_EQ(git_stash_list(), before);

  // A repository without a commit has no base for a stash. The refusal must leave the untracked
  // file in place and unstaged, hence the status check.
  TempRepo fresh(sandbox.path() / "fresh");
  fresh.write("x.txt", "x\n");
  EXPECT_EQ(stash_push(fresh.root(), "m", true).message(), "Make a first commit before stashing.");
  EXPECT_TRUE(fresh.exists("x.txt"));
  EXPECT_EQ(fresh.short_status(), "?? x.txt|");
}

TEST_F(StashTest, InheritedLiteralPathspecsDoNotKeepUntrackedFilesBehind) {
  // Under literal pathspecs git's stash reports success but leaves the untracked files in
  // place, so applying the stash later would collide with them.
  sandbox.env().set("GIT_LITERAL_PATHSPECS", "1");
  repo.write("u.txt", "untracked\n");
  // Works only because the stash command removes the inherited variable from git's environment.
  // Otherwise u.txt would still be in the folder.
  std::string id = push("", true);
  EXPECT_FALSE(repo.exists("u.txt"));
  EXPECT_EQ(stash_untracked_files(repo.root(), id), std::vector<std::string>{"u.txt"});
}

TEST_F(StashTest, OperationsAreByIdNotPosition) {
  repo.write("a.txt", "first stash\n");
  std::string older = push("older");
  repo.write("a.txt", "second stash\n");
  std::string newer = push("newer");

  // Another tool drops the newer one: its id is gone, the older one moved to stash@{0}.
  repo.git({"stash", "drop", "-q", "stash@{0}"});
  // The id is looked up in the current list. Using the remembered position stash@{0} here would
  // have hit the older stash instead.
  EXPECT_EQ(op_error(newer, StashOp::Drop), "That stash no longer exists.");
  EXPECT_EQ(op_error(newer, StashOp::Apply), "That stash no longer exists.");
  ASSERT_EQ(stashes().size(), 1u);

  // A newer push in between: dropping `older` (now stash@{1}) leaves the new one.
  repo.write("b.txt", "third stash\n");
  std::string third = push("third");
  // The position has to be worked out now, not at the time of the push: `older` was stash@{0}
  // until the third push moved it to stash@{1}.
  auto done = stash_op(repo.root(), older, StashOp::Drop);
  ASSERT_TRUE(done) << done.message();
  EXPECT_EQ(*done, StashOpOutcome::Done);
  auto list = stashes();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].sha, third);
}

TEST_F(StashTest, IdsAreMatchedAsExactText) {
  repo.write("a.txt", "two\n");
  std::string id = push();
  std::string upper = id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Git itself would resolve several of these, such as a 7-character prefix or stash@{0}. Here
  // only the full id in the listed spelling matches, and "-q" must not end up as an option.
  for (const std::string& other : {id.substr(0, 7), upper, id.substr(0, 39), std::string("stash@{0}"), std::string("-q")})
    EXPECT_EQ(op_error(other, StashOp::Drop), "That stash no longer exists.") << other;
  EXPECT_EQ(stashes().size(), 1u);

  // Reading files takes a commit id and checks its form before use: 39 and 41 characters are
  // refused, and so is text that git could take for a revision name or an option.
  for (const std::string& bad : {id.substr(0, 39), id + "0", std::string("stash@{0}"), std::string("--output=x")})
    EXPECT_EQ(stash_files(repo.root(), bad).message(), "not a commit id") << bad;
  // Hex digits in upper case are accepted here, unlike in the stash operations above, which
  // compare the text with the list.
  EXPECT_TRUE(stash_files(repo.root(), upper).ok());
}

TEST(StashOpWord, ExactWordsOnly) {
  EXPECT_EQ(*parse_stash_op("apply"), StashOp::Apply);
  EXPECT_EQ(*parse_stash_op("pop"), StashOp::Pop);
  EXPECT_EQ(*parse_stash_op("drop"), StashOp::Drop);
  // The word is neither trimmed nor changed in case, and the message repeats it as given, trailing
  // blank included.
  for (std::string_view bad : {"Apply", "apply ", "", "clear", "POP"})
    EXPECT_EQ(parse_stash_op(bad).message(), "unknown stash action " + std::string(bad));
}

TEST_F(StashTest, ApplyAndPop) {
  repo.write("a.txt", "two\n");
  repo.write("u.txt", "untracked\n");
  std::string id = push("", true);
  // Apply restores both kinds of files but keeps the entry, so the same id can be popped below.
  auto applied = stash_op(repo.root(), id, StashOp::Apply);
  ASSERT_TRUE(applied) << applied.message();
  EXPECT_EQ(repo.read("a.txt"), "two\n");
  EXPECT_EQ(repo.read("u.txt"), "untracked\n");
  EXPECT_EQ(stashes().size(), 1u);

  // Puts the working tree back to the state after the push. Without this the pop would be refused,
  // by the local change in a.txt or by the u.txt that already exists.
  repo.git({"checkout", "-q", "--", "a.txt"});
  repo.remove("u.txt");
  auto popped = stash_op(repo.root(), id, StashOp::Pop);
  ASSERT_TRUE(popped) << popped.message();
  EXPECT_EQ(*popped, StashOpOutcome::Done);
  EXPECT_EQ(repo.read("a.txt"), "two\n");
  EXPECT_TRUE(stashes().empty());
}

TEST_F(StashTest, ApplyRefusedByAnUntrackedFileThatExistsChangesNothing) {
  repo.write("b.txt", "stashed change\n");
  repo.write("new.txt", "stashed\n");
  repo.write("dir/c.txt", "stashed\n");
  repo.write("dir/d.txt", "stashed\n");
  std::string id = push("", true);
  // Two of the three stashed untracked files now exist with other content, while dir/d.txt stays
  // absent. That shows whether a refused apply restores part of the files.
  repo.write("new.txt", "mine\n");
  repo.write("dir/c.txt", "mine\n");
  const std::string status = repo.short_status();
  const std::string list = git_stash_list();

  // Both operations must give the same refusal. Running them in turn also shows that the first one
  // left the conditions for the second unchanged.
  for (StashOp op : {StashOp::Apply, StashOp::Pop})
    EXPECT_EQ(op_error(id, op),
              "dir/c.txt already exists, no checkout\n"
              "new.txt already exists, no checkout\n"
              "error: could not restore untracked files from stash");
  EXPECT_EQ(repo.short_status(), status);
  // b.txt is tracked and would merge without trouble. It still has its committed text, so the
  // untracked files block the tracked part too.
  EXPECT_EQ(repo.read("b.txt"), "bee\n");
  EXPECT_EQ(repo.read("new.txt"), "mine\n");
  EXPECT_FALSE(repo.exists("dir/d.txt"));
  EXPECT_EQ(git_stash_list(), list);
}

TEST_F(StashTest, ApplyRefusedByUnstagedChangesToItsFiles) {
  repo.write("a.txt", "stashed a\n");
  repo.write("b.txt", "stashed b\n");
  repo.write("u.txt", "u\n");
  std::string id = push("", true);
  repo.write("b.txt", "local b\n");
  // The files are written in the order b, a, but the message lists a.txt first. u.txt is absent
  // from the folder, so its absence afterwards shows that nothing was restored.
  repo.write("a.txt", "local a\n");
  const std::string status = repo.short_status();
  EXPECT_EQ(op_error(id, StashOp::Pop),
            "error: Your local changes to the following files would be overwritten by merge:\n"
            "\ta.txt\n\tb.txt\n"
            "Please commit your changes or stash them before you merge.");
  EXPECT_EQ(repo.short_status(), status);
  EXPECT_FALSE(repo.exists("u.txt"));
  EXPECT_EQ(stashes().size(), 1u);
}

TEST_F(StashTest, PopWithConflictsKeepsTheStash) {
  repo.write("a.txt", "stashed\n");
  std::string id = push();
  // Commits another text for the line the stash changes, so the merge has to conflict. A committed
  // change is needed: an uncommitted one would be refused up front, as in the test before.
  repo.write("a.txt", "committed meanwhile\n");
  repo.commit_all("conflicting");
  auto popped = stash_op(repo.root(), id, StashOp::Pop);
  // Conflicts are a successful result with their own outcome value, not an error. A caller has to
  // look at the value to tell them from a completed pop.
  ASSERT_TRUE(popped) << popped.message();
  EXPECT_EQ(*popped, StashOpOutcome::Conflicts);
  EXPECT_TRUE(has_conflicts(repo.root()));
  // The entry must survive, since the conflicting change has not been fully applied yet.
  ASSERT_EQ(stashes().size(), 1u);
  EXPECT_EQ(stashes()[0].sha, id);

  // Conflicts that were there before: git's own refusal, not "conflicts".
  std::string err = op_error(id, StashOp::Apply);
  EXPECT_NE(err, "<succeeded>");
  EXPECT_NE(err.find("a.txt: needs merge"), std::string::npos) << err;
}

TEST_F(StashTest, AnUntrackedPathReachingOutsideTheRootIsNeverLookedUp) {
  // A crafted stash whose untracked part holds "../outside.txt": git refuses the name, and
  // the file of that name beside the repository must not count as "already exists".
  testing::write_file(sandbox.path() / "outside.txt", "outside\n");
  const std::string head = repo.head();
  const std::string head_tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));
  // These plumbing commands build the stash by hand, because git add would not accept such a path.
  // The blob goes into a tree as outside.txt, and that tree goes into another under the name "..",
  // which makes the path "../outside.txt".
  const std::string blob = trimmed(repo.git({"hash-object", "-w", "--stdin"}, "evil\n"));
  const std::string inner = trimmed(repo.git({"mktree"}, "100644 blob " + blob + "\toutside.txt\n"));
  const std::string outer = trimmed(repo.git({"mktree"}, "040000 tree " + inner + "\t..\n"));
  const std::string index = trimmed(repo.git({"commit-tree", head_tree, "-p", head, "-m", "index"}));
  const std::string untracked = trimmed(repo.git({"commit-tree", outer, "-m", "untracked"}));
  // The order of the parents gives a stash its meaning: base commit, index commit, then the
  // parentless commit with the untracked files.
  const std::string stash =
      trimmed(repo.git({"commit-tree", head_tree, "-p", head, "-p", index, "-p", untracked, "-m", "WIP on main: x"}));
  repo.git({"stash", "store", "-m", "crafted", stash});
  // Confirms that the path really reads back with "..", since the checks below would prove nothing
  // if git had changed or dropped it.
  ASSERT_EQ(stash_untracked_files(repo.root(), stash), std::vector<std::string>{"../outside.txt"});

  std::string err = op_error(stash, StashOp::Apply);
  EXPECT_EQ(err.find("already exists"), std::string::npos) << err;
  EXPECT_NE(err.find("invalid path '../outside.txt'"), std::string::npos) << err;
  EXPECT_EQ(testing::read_file(sandbox.path() / "outside.txt"), "outside\n");
}

TEST_F(StashTest, SideListsNeverFail) {
  // These lists are extras for their callers, so a failing command gives an empty list instead of
  // an error. The cases are an unknown command, an id that names no object and a folder that is no
  // repository.
  EXPECT_TRUE(run_git_list(repo.root(), {"no-such-command"}).empty());
  EXPECT_TRUE(stash_untracked_files(repo.root(), "0000000000000000000000000000000000000000").empty());
  EXPECT_TRUE(run_git_list(sandbox.home().string(), {"ls-files", "-z"}).empty());
  repo.write("sp ace.txt", "x\n");
  repo.commit_all("space");
  // With -z the names are separated by NUL, so the blank in "sp ace.txt" does not split it.
  EXPECT_EQ(run_git_list(repo.root(), {"ls-files", "-z"}),
            (std::vector<std::string>{"a.txt", "b.txt", "sp ace.txt"}));
  // The stash list itself does report the failure. A caller can tell "no stashes" from "not a
  // repository" here, but not with the helpers above.
  EXPECT_FALSE(list_stashes(sandbox.home().string()).ok());
}

}  // namespace
}  // namespace ombrix::git
