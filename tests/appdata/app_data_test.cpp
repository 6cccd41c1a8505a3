// The application data files: names that may not leave the folder, the folder and files kept
// private, reads that tell a missing file from a broken one, and writes that replace whole.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "appdata/app_data.h"
#include "support/scratch.h"

namespace ombrix::appdata {
namespace {

using ombrix::testing::read_file;
using ombrix::testing::ScratchDir;
using ombrix::testing::write_file;

// Gives the permission bits with the set-id and sticky bits, so a comparison with 0700 also proves
// those are off. stat follows links, so for a link this is the mode of its target.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The order of a directory listing is unspecified, so the tests compare the result only with an
// empty list or a single name. A missing folder throws, which fails the test that asked.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// Folds the three outcomes of a read into one text: a failed result gives "error: ...", a result
// holding no value gives "null" for a missing file, and a held string gives "text: ...", even when
// that string is empty.
std::string read_answer(const std::filesystem::path& roaming, std::string_view name) {
  auto r = app_read(roaming, name);
  if (!r) return "error: " + r.message();
  return r->has_value() ? "text: " + **r : "null";
}

TEST(AppDataName, RefusesEverythingThatIsNotAPlainName) {
  // Two dots in a row are refused anywhere in a name, not only as a path step. The name with a NUL
  // inside needs its explicit length, since a plain literal would end at the NUL and arrive as
  // "x".
  const std::vector<std::string> refused = {
      "", ".", "..", "a/b", "/etc/passwd", "a\\b", "c:", "a:b", "a..b", "..hidden", "x..",
      std::string("x\0y", 3), "tab\tname", "line\nbreak", "\x1f", "\x01settings.json",
  };
  for (const auto& name : refused) {
    auto s = check_app_data_name(name);
    ASSERT_FALSE(s) << ::testing::PrintToString(name);
    EXPECT_EQ(s.message(), "invalid app data file name");
  }
  // Single dots may lead or trail, and bytes above 0x7F pass, so the control character check must
  // not treat them as negative chars.
  for (std::string name : {"settings.json", "settings.json.bak", ".window-state.json", "a.b.c", "\xC3\xA9t\xC3\xA9.json",
                           "with space", "x.", ".x"}) {
    EXPECT_TRUE(check_app_data_name(name)) << name;
  }
}

TEST(AppData, RefusedNamesTouchNothingInTheFolder) {
  ScratchDir scratch;
  auto roaming = scratch / "config/com.ombrix.app";
  // The last name has length 3 with a NUL in the middle. Cut at the NUL it would be the valid name
  // "a".
  for (const std::string& name : std::vector<std::string>{"../outside.json", "sub/inner.json", "..", ".", std::string("a\0b", 3)}) {
    EXPECT_EQ(read_answer(roaming, name), "error: invalid app data file name");
    auto w = app_write(roaming, name, "x", scratch / "recovery");
    ASSERT_FALSE(w);
    EXPECT_EQ(w.message(), "invalid app data file name");
  }
  // Listing a missing folder throws, so this line needs the folder to exist by now, and to be
  // empty.
  EXPECT_TRUE(names_in(roaming).empty());
  EXPECT_FALSE(std::filesystem::exists(scratch / "config/outside.json"));
}

TEST(AppData, CreatesThePrivateFolderAndReadsBackWhatWasWritten) {
  ScratchDir scratch;
  auto roaming = scratch / "config/deeper/com.ombrix.app";
  EXPECT_EQ(read_answer(roaming, "settings.json"), "null");
  // The read alone creates the folder, and the parent made along the way is just as private.
  EXPECT_EQ(mode_of(roaming), 0700u);
  EXPECT_EQ(mode_of(scratch / "config"), 0700u);

  const std::string text = "{\n  \"theme\": \"dark\",\n  \"name\": \"caf\xC3\xA9 \xE2\x82\xAC\"\n}";
  ASSERT_TRUE(app_write(roaming, "settings.json", text, scratch / "recovery"));
  EXPECT_EQ(read_file(roaming / "settings.json"), text);  // UTF-8, no byte-order mark
  EXPECT_EQ(mode_of(roaming / "settings.json"), 0600u);
  EXPECT_EQ(read_answer(roaming, "settings.json"), "text: " + text);

  ASSERT_TRUE(app_write(roaming, "settings.json", "", scratch / "recovery"));
  EXPECT_EQ(read_answer(roaming, "settings.json"), "text: ");  // an empty file is not a missing one
  // The list must match exactly, so any helper file left beside settings.json after the two writes
  // would fail here.
  EXPECT_EQ(names_in(roaming), std::vector<std::string>{"settings.json"});  // no temporary left
}

TEST(AppData, ClosesAnOpenFolderAndAnOpenFileOnTheirNextWrite) {
  ScratchDir scratch;
  auto roaming = scratch / "com.ombrix.app";
  std::filesystem::create_directory(roaming);
  ::chmod(roaming.c_str(), 0755);
  write_file(roaming / "session.json", "{}");
  ::chmod((roaming / "session.json").c_str(), 0644);

  // Reading is enough to tighten the folder to 0700. The file's own mode is checked only after the
  // write that follows.
  ASSERT_EQ(read_answer(roaming, "session.json"), "text: {}");
  EXPECT_EQ(mode_of(roaming), 0700u);
  ASSERT_TRUE(app_write(roaming, "session.json", "{\"docs\":[]}", scratch / "recovery"));
  EXPECT_EQ(mode_of(roaming / "session.json"), 0600u);
}

TEST(AppData, BrokenFilesAreErrorsNotMissingOnes) {
  ScratchDir scratch;
  auto roaming = scratch / "com.ombrix.app";
  ASSERT_TRUE(app_data_dir(roaming));
  // In UTF-8 the byte E9 opens a three-byte sequence, but a quote follows it, so the text is
  // invalid.
  write_file(roaming / "latin1.json", "{\"x\": \"caf\xE9\"}");
  std::filesystem::create_directory(roaming / "folder.json");
  // Opening a pipe for reading normally blocks until a writer appears. If the read did that, this
  // test would hang instead of fail.
  ASSERT_EQ(::mkfifo((roaming / "pipe.json").c_str(), 0600), 0);

  EXPECT_EQ(read_answer(roaming, "latin1.json"),
            "error: " + (roaming / "latin1.json").string() + ": the file is not valid UTF-8 text");
  EXPECT_EQ(read_answer(roaming, "folder.json"),
            "error: " + (roaming / "folder.json").string() + ": Is a directory (os error 21)");
  // A pipe is refused at once instead of waiting for a writer.
  EXPECT_EQ(read_answer(roaming, "pipe.json"), "error: " + (roaming / "pipe.json").string() + ": not a regular file");
}

TEST(AppData, AFailedWriteLeavesWhatWasThere) {
  ScratchDir scratch;
  auto roaming = scratch / "com.ombrix.app";
  ASSERT_TRUE(app_data_dir(roaming));
  // A folder that holds a file sits where the data file should go, so the write cannot put its
  // file in place.
  std::filesystem::create_directory(roaming / "trust.json");
  write_file(roaming / "trust.json/inside", "kept");

  auto w = app_write(roaming, "trust.json", "{\"folders\":[]}", scratch / "recovery");
  ASSERT_FALSE(w);
  EXPECT_NE(w.message().find("trust.json"), std::string::npos) << w.message();
  EXPECT_EQ(read_file(roaming / "trust.json/inside"), "kept");
  // The failed write must also clean up after itself: trust.json is the one name allowed here.
  EXPECT_EQ(names_in(roaming), std::vector<std::string>{"trust.json"});
}

// A file of the private folder that is a link would read the settings or the trusted folders
// from elsewhere, or write the session's unsaved text there: refused both ways, whether the
// link points to a file, to nothing or in a loop, and left as it is.
TEST(AppData, FilesThatAreLinksAreRefused) {
  ScratchDir scratch;
  auto roaming = scratch / "com.ombrix.app";
  ASSERT_TRUE(app_data_dir(roaming));
  write_file(scratch / "elsewhere.json", "{\"folders\":[\"/\"]}");
  std::filesystem::create_symlink(scratch / "elsewhere.json", roaming / "trust.json");
  std::filesystem::create_symlink(scratch / "nothing.json", roaming / "session.json");
  // A relative target is resolved from the link's own folder, so this link points to itself.
  std::filesystem::create_symlink("loop.json", roaming / "loop.json");
  for (const char* name : {"trust.json", "session.json", "loop.json"}) {
    SCOPED_TRACE(name);
    const std::string refused = (roaming / name).string() + ": " + kLinkRefused;
    EXPECT_EQ(read_answer(roaming, name), "error: " + refused);
    auto w = app_write(roaming, name, "{}", scratch / "recovery");
    ASSERT_FALSE(w);
    EXPECT_EQ(w.message(), refused);
    // is_symlink looks at the link and not at its target, so this holds for the dangling and
    // looping links too and shows that the write did not replace them.
    EXPECT_TRUE(std::filesystem::is_symlink(roaming / name));
  }
  EXPECT_EQ(read_file(scratch / "elsewhere.json"), "{\"folders\":[\"/\"]}");
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(std::filesystem::exists(scratch / "nothing.json"));
}

TEST(AppData, AFolderThatIsAFileIsAnError) {
  ScratchDir scratch;
  write_file(scratch / "com.ombrix.app", "not a folder");
  auto dir = app_data_dir(scratch / "com.ombrix.app");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.message(), (scratch / "com.ombrix.app").string() + ": Not a directory (os error 20)");
  // The read passes on the folder's error unchanged, naming the folder and not settings.json.
  EXPECT_EQ(read_answer(scratch / "com.ombrix.app", "settings.json"), "error: " + dir.message());
  EXPECT_EQ(read_file(scratch / "com.ombrix.app"), "not a folder");
}

}  // namespace
}  // namespace ombrix::appdata
