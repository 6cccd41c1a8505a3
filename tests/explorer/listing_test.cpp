// Listing and walking real folders through the commands: order, links, emptiness, hidden
// names, errors, and the walk's fixed exclusions and ignore files.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "explorer/list_dir.h"
#include "support/command_harness.h"
#include "support/scratch.h"

namespace ombrix::explorer {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::error_of;
using testing::json_of;
using testing::write_file;

// Unlike a bare write_file this also makes the parents. The default text is one byte, for tests
// that care just about the name.
void put(const fs::path& p, std::string_view text = "x") {
  fs::create_directories(p.parent_path());
  write_file(p, text);
}

// Keeps the order of the answer, so comparing the result with a list also checks the sorting.
std::vector<std::string> names(const Json& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e["name"].get<std::string>());
  return out;
}

// Sorts the paths, so walk tests compare what was found and do not depend on the order in which
// the walk met it.
std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ListDir, FoldersFirstThenLowerCaseCodePointOrder) {
  CommandHarness h;
  auto root = h.dir / "w";
  for (auto n : {"B", "a.txt", "A2", "a", "\xC3\x89t\xC3\xA9", "e"}) put(root / n);
  fs::create_directories(root / "zeta");
  auto list = json_of(h.call("fs_list_dir", Json{{"path", root.string()}}));
  EXPECT_EQ(names(list), (std::vector<std::string>{"zeta", "a", "a.txt", "A2", "B", "e", "\xC3\x89t\xC3\xA9"}));
  // Member order is part of the answer.
  std::vector<std::string> keys;
  for (auto it = list[0].begin(); it != list[0].end(); ++it) keys.push_back(it.key());
  // The check relies on the parsed Json keeping members in the order they were written; sorted by
  // name, "empty" would come first.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "isDir", "size", "modifiedMs", "empty"}));
  EXPECT_EQ(list[0]["path"], (root / "zeta").string());
}

TEST(ListDir, EntriesDescribeThemselves) {
  CommandHarness h;
  auto root = h.dir / "w";
  put(root / "only-git/.git/HEAD");
  fs::create_directories(root / "empty");
  put(root / "f.txt", "hello");
  fs::create_symlink(root / "empty", root / "link");
  // The trailing slash is deliberate: the path check further down must find a single separator.
  auto list = json_of(h.call("fs_list_dir", Json{{"path", root.string() + "/"}}));
  // The link stands among the files, after "f.txt", because it counts as a file even though its
  // target is a folder.
  ASSERT_EQ(names(list), (std::vector<std::string>{"empty", "only-git", "f.txt", "link"}));
  EXPECT_TRUE(list[0]["isDir"].get<bool>());
  EXPECT_TRUE(list[0]["empty"].get<bool>());
  EXPECT_FALSE(list[1]["empty"].get<bool>());  // hidden entries count
  EXPECT_EQ(list[2]["size"], 5);
  // Shows that the unit is milliseconds: a present-day time in seconds is about a thousand times
  // smaller and would fail.
  EXPECT_GT(list[2]["modifiedMs"].get<std::uint64_t>(), 1'600'000'000'000u);
  EXPECT_FALSE(list[3]["isDir"].get<bool>());  // a link to a folder is not a folder
  EXPECT_FALSE(list[3]["empty"].get<bool>());
  EXPECT_EQ(list[2]["path"], root.string() + "/f.txt");  // no doubled separator

  // The listing hides .git and comes back with no entries, yet the parent reported the same folder
  // as not empty above. The two answers follow different rules on hidden names.
  EXPECT_TRUE(json_of(h.call("fs_list_dir", Json{{"path", (root / "only-git").string()}})).empty());
  auto shown = json_of(h.call("fs_list_dir", Json{{"path", (root / "only-git").string()}, {"showHidden", true}}));
  EXPECT_EQ(names(shown), (std::vector<std::string>{".git"}));
}

TEST(ListDir, NamesThatNeedEscapingOrRepair) {
  CommandHarness h;
  auto root = h.dir / "w";
  for (auto n : {"quote\"d", "back\\slash", "line\nbreak", "bad\xFF"}) put(root / n);
  auto list = json_of(h.call("fs_list_dir", Json{{"path", root.string()}}));
  // The byte FF cannot occur in UTF-8, so it travels as U+EFFF, encoded EE BF BF, and not as the
  // general replacement character U+FFFD. The other names must come through JSON unchanged.
  EXPECT_EQ(names(list), (std::vector<std::string>{"back\\slash", "bad\xEE\xBF\xBF", "line\nbreak", "quote\"d"}));
  EXPECT_EQ(list[0]["path"], root.string() + "/back\\slash");
  EXPECT_EQ(list[1]["path"], root.string() + "/bad\xEE\xBF\xBF");  // the wire form of the byte
}

// A folder large enough to be read in several batches and described by several threads.
TEST(ListDir, LargeFolderKeepsEveryEntryInOrder) {
  CommandHarness h;
  auto root = h.dir / "big";
  fs::create_directories(root);
  constexpr int kFiles = 20000;
  // The size follows from the number in the name, so an entry paired with another file's details
  // shows up later: "f123" must have 123 % 7 = 4 bytes.
  for (int i = 0; i < kFiles; ++i) write_file(root / ("f" + std::to_string(i)), std::string(i % 7, 'x'));
  for (int i = 0; i < 30; ++i) fs::create_directories(root / ("D" + std::to_string(i)));
  // Gives one folder content, so the emptiness flags below have a single exception to find.
  put(root / "D7/inside");
  auto list = json_of(h.call("fs_list_dir", Json{{"path", root.string()}}));
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kFiles + 30));
  std::vector<std::string> expected;
  for (int i = 0; i < 30; ++i) expected.push_back("D" + std::to_string(i));
  std::sort(expected.begin(), expected.end());  // "D1" < "D10" < "D2", as their lower-case forms
  std::vector<std::string> files;
  // The names share one lower-case letter and otherwise hold digits, so a plain string sort gives
  // the same order as the listing's rule.
  for (int i = 0; i < kFiles; ++i) files.push_back("f" + std::to_string(i));
  std::sort(files.begin(), files.end());
  expected.insert(expected.end(), files.begin(), files.end());
  EXPECT_EQ(names(list), expected);
  for (const auto& e : list) {
    auto name = e["name"].get<std::string>();
    if (name[0] == 'D') {
      EXPECT_TRUE(e["isDir"].get<bool>());
      EXPECT_EQ(e["empty"].get<bool>(), name != "D7") << name;
    } else {
      EXPECT_EQ(e["size"].get<int>(), std::stoi(name.substr(1)) % 7) << name;
    }
  }
}

// The answer of a folder large enough to be written in several parts side by side, with
// names that need escaping spread over all of them, in a folder whose own name needs it:
// every entry reads back as the file system describes it.
TEST(ListDir, LargeAnswerDescribesEveryEntryExactly) {
  CommandHarness h;
  auto root = h.dir / "folder \"with\" \xC3\xA9scapes\\";
  fs::create_directories(root);
  const std::vector<std::string> odd = {"tab\there", "quote\"", "back\\slash", "ctl\x01\x1F", "\xE6\x97\xA5\xE6\x9C\xAC",
                                        "new\nline"};
  constexpr int kFiles = 12000;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "n" + std::to_string(i);
    // Picks 7, 1007, 2007 and so on up to 11007. These twelve files use the six odd endings twice
    // each, spread evenly over the numbering.
    if (i % 1000 == 7) name += odd[(i / 1000) % odd.size()];
    write_file(root / name, std::string(i % 13, 'x'));
  }
  for (int i = 0; i < 5; ++i) fs::create_directories(root / ("dir" + std::to_string(i)));
  put(root / "dir3/inside");
  auto list = json_of(h.call("fs_list_dir", Json{{"path", root.string()}}));
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kFiles + 5));
  for (const auto& e : list) {
    const auto name = e["name"].get<std::string>();
    const fs::path path = root / name;
    EXPECT_EQ(e["path"], path.string());
    // lstat describes the entry itself, without following links, and serves as the independent
    // source for the fields below.
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << name;
    EXPECT_EQ(e["isDir"], S_ISDIR(st.st_mode)) << name;
    EXPECT_EQ(e["size"], static_cast<std::uint64_t>(st.st_size)) << name;
    // The time is cut to whole milliseconds, not rounded: 2 s and 999,999,999 ns give 2999.
    EXPECT_EQ(e["modifiedMs"], static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000)
        << name;
    EXPECT_EQ(e["empty"], S_ISDIR(st.st_mode) && name != "dir3") << name;
    EXPECT_EQ(e.size(), 6u) << name;
  }
}

// A folder large enough to be sorted in parts: names that differ only in case (and so tie)
// lie across the parts, and must keep the folder's order as one stable sort would.
TEST(ListDir, SortInPartsKeepsTiesInFolderOrder) {
  DirListing listing;
  const std::vector<std::string> forms = {"ab", "Ab", "aB", "AB", "ab1", "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\xA9", "z", "Z"};
  for (int i = 0; i < 30000; ++i) {
    // 7 and 9 share no factor, so nine entries in a row use all nine forms. With eleven endings
    // the same full name returns after 99 entries, which scatters ties over the whole list.
    // Different forms can tie as well: "ab" + "10" and "ab1" + "0" are both "ab10".
    std::string name = forms[(i * 7) % forms.size()] + std::to_string(i % 11);
    DirListing::Entry e;
    // The offset must be taken before the name is appended to the shared buffer. The size leaves
    // out the NUL that is added after the name.
    e.name_at = static_cast<std::uint32_t>(listing.names.size());
    e.name_size = static_cast<std::uint32_t>(name.size());
    e.is_dir = i % 13 == 0;
    e.size = static_cast<std::uint64_t>(i);  // the folder's order, to check against
    listing.names += name;
    listing.names.push_back('\0');
    listing.entries.push_back(e);
  }
  // A reference for lower-casing that covers just the letters used in the forms above. At the last
  // byte compare sees a single character, which cannot equal the two-byte sequence, so out[i + 1]
  // is not written past the end.
  auto lower = [](std::string_view n) {
    std::string out(n);
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
      if (out.compare(i, 2, "\xC3\x89") == 0) out[i + 1] = '\xA9';  // É to é
    }
    return out;
  };
  auto expected = listing.entries;
  // std::stable_sort on one thread sets the expected order: folders first, then lower-case names,
  // with equal keys left as they were. std::string compares bytes as unsigned values, which for
  // UTF-8 is code point order.
  std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return lower(listing.name(a)) < lower(listing.name(b));
  });
  sort_dir_entries(listing);
  ASSERT_EQ(listing.entries.size(), expected.size());
  // Compares the stored index and not the name: identical names recur in the list, so swapped ties
  // could go unnoticed if names were compared.
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(listing.entries[i].size, expected[i].size) << i;
}

TEST(ListDir, FolderThatCannotBeOpenedNamesThePath) {
  CommandHarness h;
  auto missing = (h.dir / "nope").string();
  EXPECT_EQ(error_of(h.call("fs_list_dir", Json{{"path", missing}})),
            missing + ": No such file or directory (os error 2)");
  auto file = h.dir.write("f", "x").string();
  EXPECT_EQ(error_of(h.call("fs_list_dir", Json{{"path", file}})), file + ": Not a directory (os error 20)");
  // Root ignores permission bits, so the folder would open and the expected error would not come.
  // The mode is put back afterwards, so the scratch folder can be removed.
  if (::geteuid() != 0) {
    auto locked = h.dir / "locked";
    fs::create_directories(locked / "in");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(error_of(h.call("fs_list_dir", Json{{"path", locked.string()}})),
              locked.string() + ": Permission denied (os error 13)");
    ::chmod(locked.c_str(), 0700);
  }
}

TEST(ListDir, SubfolderWithoutPermissionIsNotEmpty) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  CommandHarness h;
  auto root = h.dir / "w";
  fs::create_directories(root / "closed");
  ::chmod((root / "closed").c_str(), 0);
  // The mode is restored directly after this call, because a failing ASSERT leaves the test at
  // once and would skip a later chmod.
  auto list = json_of(h.call("fs_list_dir", Json{{"path", root.string()}}));
  ::chmod((root / "closed").c_str(), 0700);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0]["isDir"].get<bool>());
  // The folder really is empty, but that cannot be seen without permission, and what cannot be
  // read must not be reported as empty.
  EXPECT_FALSE(list[0]["empty"].get<bool>());
}

TEST(Walk, FixedExclusionsHiddenFilesAndLinks) {
  CommandHarness h;
  auto root = h.dir / "proj";
  put(root / ".env");
  put(root / "src/notes.txt");
  put(root / "src/target/out.bin");
  put(root / "node_modules/m/index.js");
  put(root / "deep/.git/config");
  fs::create_symlink(root / "src", root / "src-link");
  fs::create_symlink(root / ".env", root / "env-link");
  auto walked = json_of(h.call("fs_walk", Json{{"root", root.string() + "/"}}));
  // Hidden files are listed, while target, node_modules and .git are skipped even without an
  // ignore file. Neither link appears, and src-link is not followed, or notes.txt would turn up
  // twice. Paths are relative to the root, whose trailing slash leaves no trace.
  EXPECT_EQ(texts(walked), (std::vector<std::string>{".env", "src/notes.txt"}));
}

TEST(Walk, GitignoreAppliesOnlyInsideARepository) {
  CommandHarness h;
  auto root = h.dir / "proj";
  put(root / ".gitignore", "*.log\n");
  put(root / ".ignore", "secret\n");
  put(root / "a.log");
  put(root / "secret");
  put(root / "keep.txt");
  // "secret" is already missing here because .ignore works in a plain folder, while "a.log" stays
  // because .gitignore has no effect yet.
  EXPECT_EQ(texts(json_of(h.call("fs_walk", Json{{"root", root.string()}}))),
            (std::vector<std::string>{".gitignore", ".ignore", "a.log", "keep.txt"}));
  // An empty .git folder is enough to make this a repository; nothing inside it is needed.
  fs::create_directories(root / ".git");
  EXPECT_EQ(texts(json_of(h.call("fs_walk", Json{{"root", root.string()}}))),
            (std::vector<std::string>{".gitignore", ".ignore", "keep.txt"}));
}

TEST(Walk, LimitsMissingRootsAndFileRoots) {
  CommandHarness h;
  auto root = h.dir / "proj";
  for (int i = 0; i < 5; ++i) put(root / ("f" + std::to_string(i)));
  struct Case {
    Json args;
    std::size_t count;
  };
  // A max of 0 means no entries and not "unlimited", whereas null acts as if no limit had been
  // given. A missing root gives an empty list, not an error.
  for (const auto& c : std::vector<Case>{{Json{{"root", root.string()}, {"max", 0}}, 0},
                                         {Json{{"root", root.string()}, {"max", 1}}, 1},
                                         {Json{{"root", root.string()}, {"max", nullptr}}, 5},
                                         {Json{{"root", (h.dir / "missing").string()}}, 0}}) {
    EXPECT_EQ(json_of(h.call("fs_walk", c.args)).size(), c.count) << c.args.dump();
  }
  // If the root is itself a file, it is the one entry found, and its path relative to itself is
  // the empty string.
  EXPECT_EQ(json_of(h.call("fs_walk", Json{{"root", (root / "f0").string()}})), Json::array({""}));
}

}  // namespace
}  // namespace ombrix::explorer
