// Git's glob and ignore-line syntax as tables of (pattern, path, expected) cases.
#include <gtest/gtest.h>

#include "walk/glob.h"
#include "walk/ignore_list.h"
#include "walk/overrides.h"

namespace ombrix::walk {
namespace {

struct GlobCase {
  const char* pattern;
  const char* path;
  bool matches;
};

TEST(Glob, MatchesLikeGitWithPathSemantics) {
  const GlobCase cases[] = {
      {"foo", "foo", true},
      {"foo", "foox", false},
      {"*.c", "main.c", true},
      {"*.c", "src/main.c", false},  // * never crosses "/"
      {"src/*.c", "src/main.c", true},
      {"src/*.c", "src/a/main.c", false},
      {"?", "é", true},  // one character, not one byte
      {"??", "é", false},
      {"a?c", "a/c", false},
      {"**/foo", "foo", true},
      {"**/foo", "a/b/foo", true},
      {"**/foo", "a/b/xfoo", false},
      {"a/**", "a/b", true},
      {"a/**", "a/b/c", true},
      {"a/**", "a", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/xb", false},
      {"a**b", "axxb", true},  // not next to "/": a plain *
      {"a**b", "ax/b", false},
      {"**", "any/thing", true},
      {"[abc]x", "bx", true},
      {"[!abc]x", "bx", false},
      {"[^abc]x", "dx", true},
      {"[a-c]", "b", true},
      {"[a-c]", "d", false},
      {"[]]", "]", true},
      {"[[:digit:]]*", "7up", true},
      {"[[:alpha:]]", "7", false},
      {"[!a]", "/", false},  // classes never match "/"
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"*.[oa]", "lib.a", true},
      {"Foo", "foo", false},  // case-sensitive
      {"*", "", true},
      {"**/node_modules/**", "a/node_modules/x", true},
      {"**/node_modules/**", "node_modules/x/y", true},
      {"**/node_modules/**", "a/xnode_modules/x", false},
      {"**/node_modules/**", "a/node_modules", false},
      {"**/.git", "a/.git", true},
      {"**/.git", "a/x.git", false},
      {"*x*y*z*", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) {
    auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob) << c.pattern << ": " << glob.message();
    EXPECT_EQ(glob->matches(c.path), c.matches) << c.pattern << " against " << c.path;
  }
}

TEST(Glob, MalformedPatternsAreRefusedWithTheirFault) {
  // The exact wording is compared, so changing a message in Glob::compile() means changing this
  // table.
  const std::pair<const char*, const char*> cases[] = {
      {"[abc", "unclosed character class; missing ']'"},
      {"a[", "unclosed character class; missing ']'"},
      {"[z-a]", "invalid range; 'z' > 'a'"},
      {"abc\\", "dangling '\\'"},
  };
  for (const auto& [pattern, fault] : cases) {
    auto glob = Glob::compile(pattern);
    ASSERT_FALSE(glob) << pattern;
    EXPECT_EQ(glob.message(), fault);
  }
}

TEST(Glob, HostilePatternsStayLinear) {
  std::string pattern;
  // Sixty "*a" pairs and a final "b" are held against 4000 letters a. The text has no "b", so the
  // match must fail, and a matcher that retried every way of splitting the text among the stars
  // would not finish. There is no time limit here: such a matcher would show as a hang.
  for (int i = 0; i < 60; ++i) pattern += "*a";
  pattern += "b";
  auto glob = Glob::compile(pattern);
  ASSERT_TRUE(glob);
  EXPECT_FALSE(glob->matches(std::string(4000, 'a')));
}

struct IgnoreCase {
  const char* file;  // the ignore file's text
  const char* path;  // relative to its folder
  bool is_dir;
  // Allow means that a "!" line was the last to match; None means that no line matched, which
  // leaves the decision to other rules.
  Verdict verdict;
};

TEST(IgnoreList, FollowsGitignoreRules) {
  // The clean-up of lines is covered too: trailing blanks go unless escaped with a backslash, the
  // CR of a CRLF ending goes, and a UTF-8 byte order mark before the first rule is not taken as
  // part of it.
  const IgnoreCase cases[] = {
      {"*.log\n", "a.log", false, Verdict::Ignore},
      {"*.log\n", "deep/down/a.log", false, Verdict::Ignore},  // no "/": any depth
      {"/a.log\n", "deep/a.log", false, Verdict::None},         // leading "/": anchored
      {"/a.log\n", "a.log", false, Verdict::Ignore},
      {"doc/a.txt\n", "doc/a.txt", false, Verdict::Ignore},  // a middle "/" anchors too
      {"doc/a.txt\n", "x/doc/a.txt", false, Verdict::None},
      {"build/\n", "build", true, Verdict::Ignore},
      {"build/\n", "build", false, Verdict::None},  // folders only
      {"*.log\n!keep.log\n", "keep.log", false, Verdict::Allow},
      {"!keep.log\n*.log\n", "keep.log", false, Verdict::Ignore},  // the last match decides
      {"# comment\n", "# comment", false, Verdict::None},
      {"\\#hash\n", "#hash", false, Verdict::Ignore},
      {"\\!bang\n", "!bang", false, Verdict::Ignore},
      {"trail   \n", "trail", false, Verdict::Ignore},
      {"space\\ \n", "space ", false, Verdict::Ignore},
      {"crlf\r\n", "crlf", false, Verdict::Ignore},
      {"\n\n   \n", "x", false, Verdict::None},
      {"[oops\n*.tmp\n", "a.tmp", false, Verdict::Ignore},  // a malformed line is skipped
      {"\xEF\xBB\xBF*.bak\n", "x.bak", false, Verdict::Ignore},
      {"**/cache/**\n", "a/cache/x/y", false, Verdict::Ignore},
      {"a/**/z\n", "a/z", false, Verdict::Ignore},
  };
  for (const auto& c : cases) {
    IgnoreList list = IgnoreList::parse(c.file);
    // PrintToString shows line ends and odd bytes of the rules as escapes, so that a failure names
    // its case on one line.
    EXPECT_EQ(list.match(c.path, c.is_dir), c.verdict) << "rules " << testing::PrintToString(c.file) << " on "
                                                       << c.path;
  }
}

TEST(Overrides, IncludesExcludesAndTheLastMatch) {
  // add() takes an include as it stands and an exclude with a leading "!", the reverse of an
  // ignore file, where "!" allows.
  Overrides o;
  ASSERT_TRUE(o.add("*.rs"));
  ASSERT_TRUE(o.add("!gen/**"));
  EXPECT_EQ(o.match("src/main.rs", false), Verdict::Allow);
  EXPECT_EQ(o.match("readme.md", false), Verdict::Ignore);  // an include exists: unmatched files go
  EXPECT_EQ(o.match("src", true), Verdict::None);           // folders are still entered
  // Both globs match this path; the exclude was added last and wins.
  EXPECT_EQ(o.match("gen/x.rs", false), Verdict::Ignore);
  EXPECT_EQ(o.match("gen", true), Verdict::Ignore);  // nothing inside could be included: not entered
  EXPECT_FALSE(o.add("[x"));

  Overrides fixed;
  for (auto g : kFixedExcludes) ASSERT_TRUE(fixed.add(g));
  EXPECT_EQ(fixed.match("a/node_modules", true), Verdict::Ignore);
  EXPECT_EQ(fixed.match("node_modules/x.js", false), Verdict::Ignore);
  EXPECT_EQ(fixed.match(".git", true), Verdict::Ignore);
  // With excludes alone, a file that matches nothing stays undecided, unlike readme.md above,
  // which an include turned into Ignore.
  EXPECT_EQ(fixed.match("src/x.js", false), Verdict::None);
  EXPECT_EQ(fixed.match("targets", true), Verdict::None);

  // An include after an exclude can reach inside the excluded folder, so it is entered.
  Overrides late;
  ASSERT_TRUE(late.add("!out/**"));
  ASSERT_TRUE(late.add("out/keep.txt"));
  // None rather than Ignore, because a walk that skipped the folder would not reach out/keep.txt.
  // For "gen" above the exclude came last, so skipping lost nothing.
  EXPECT_EQ(late.match("out", true), Verdict::None);
  EXPECT_EQ(late.match("out/keep.txt", false), Verdict::Allow);
}

}  // namespace
}  // namespace ombrix::walk
