/*
 * Checks how saved window states, a list of label and state pairs, go to text and to disk and come
 * back. The tests build states with sample(), write them into a scratch folder, then read or parse
 * them and compare. Others feed in damaged text, targets that are not regular files and failing
 * system calls. They expect a write to replace the old file as a whole, or to fail and leave both
 * the file and its folder as they were.
 */
#include "platform/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/failing_ops.h"
#include "support/scratch.h"
#include "support/special_files.h"

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;

// The six numbers all differ and x is negative, so two numbers swapped on the way, or a lost sign,
// change the result.
WindowState sample() {
  WindowState s;
  s.width = 1280;
  s.height = 820;
  s.x = -12;
  s.y = 40;
  s.prev_x = 100;
  s.prev_y = 60;
  s.maximized = true;
  s.visible = true;
  s.decorated = false;
  s.fullscreen = false;
  return s;
}

TEST(WindowStateFile, WritesTheTenMembersInOrderIndented) {
  WindowStates states{{"main", sample()}};
  // The whole text is compared, so member order, the two-space steps and the final newline are all
  // part of the format.
  EXPECT_EQ(window_states_text(states),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1280,\n"
            "    \"height\": 820,\n"
            "    \"x\": -12,\n"
            "    \"y\": 40,\n"
            "    \"prev_x\": 100,\n"
            "    \"prev_y\": 60,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}\n");
}

TEST(WindowStateFile, RoundTripsThroughTheDiskAndKeepsOtherLabels) {
  ombrix::testing::ScratchDir dir;
  Folders folders{dir.path() / "config" / "com.ombrix.app", dir.path() / "data"};
  auto file = window_state_path(folders);
  EXPECT_EQ(file.filename(), ".window-state.json");

  // A file that does not exist yet reads as success with an empty list, not as an error.
  auto none = read_window_states(file);
  ASSERT_TRUE(none.ok()) << none.message();
  EXPECT_TRUE(none->empty());

  WindowState other = sample();
  other.maximized = false;
  // "tool" stands before "main", against the alphabet, so the comparison after reading also shows
  // that the order is kept and not sorted.
  WindowStates states{{"tool", other}, {"main", sample()}};
  ASSERT_TRUE(write_window_states(file, states).ok());  // creates the roaming folder

  auto back = read_window_states(file);
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, states);

  WindowState moved = sample();
  moved.x = 7;
  // Putting a known label replaces its state in place: the list stays at two entries and "tool"
  // stays first.
  put_window_state(*back, "main", moved);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ(back->at(0).first, "tool");
  EXPECT_EQ(*find_window_state(*back, "main"), moved);
  EXPECT_EQ(find_window_state(*back, "absent"), nullptr);

  // No temporary file is left behind.
  int entries = 0;
  // The iterator also lists names that begin with a dot, so the state file itself is the one entry
  // expected.
  for (auto& e : fs::directory_iterator(folders.roaming)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(WindowStateFile, DamagedEntriesAreLeftOutAndDamagedFilesFail) {
  // Damage counts at two levels. Text that is not a complete JSON object fails as a whole, while a
  // bad entry inside a good object is dropped and the parse still succeeds. The x of 4294967296 is
  // 2 to the power 32, which would turn into 0 if it were cut to 32 bits unchecked.
  struct Case {
    const char* text;
    bool ok;
    std::size_t entries;
  };
  const std::string good =
      R"({"width":800,"height":600,"x":1,"y":2,"prev_x":3,"prev_y":4,"maximized":false,"visible":true,"decorated":false,"fullscreen":false})";
  const Case cases[] = {
      {"", false, 0},
      {"[1,2]", false, 0},
      {"{\"main\":", false, 0},
      {"{}", true, 0},
      {"{\"main\": 5}", true, 0},
      // a missing member, a negative size, a fraction, an x beyond 32 bits, a text for a flag
      {R"({"main":{"width":800,"height":600,"x":1,"y":2,"prev_x":3,"prev_y":4,"maximized":false,"visible":true,"decorated":false}})", true, 0},
      {R"({"main":{"width":-1,"height":600,"x":1,"y":2,"prev_x":3,"prev_y":4,"maximized":false,"visible":true,"decorated":false,"fullscreen":false}})", true, 0},
      {R"({"main":{"width":800.5,"height":600,"x":1,"y":2,"prev_x":3,"prev_y":4,"maximized":false,"visible":true,"decorated":false,"fullscreen":false}})", true, 0},
      {R"({"main":{"width":800,"height":600,"x":4294967296,"y":2,"prev_x":3,"prev_y":4,"maximized":false,"visible":true,"decorated":false,"fullscreen":false}})", true, 0},
      {R"({"main":{"width":800,"height":600,"x":1,"y":2,"prev_x":3,"prev_y":4,"maximized":"no","visible":true,"decorated":false,"fullscreen":false}})", true, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_window_states(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    if (r.ok()) {
      EXPECT_EQ(r->size(), c.entries) << c.text;
    }
  }
  // The bad entry comes first, so the parser has to go on past it to reach "main".
  auto mixed = parse_window_states("{\"bad\":{}, \"main\":" + good + "}");
  ASSERT_TRUE(mixed.ok());
  ASSERT_EQ(mixed->size(), 1u);
  EXPECT_EQ(mixed->at(0).first, "main");
  EXPECT_EQ(mixed->at(0).second.width, 800u);
  EXPECT_EQ(mixed->at(0).second.prev_y, 4);
}

TEST(WindowStateFile, ReplacingKeepsTheFileMode) {
  ombrix::testing::ScratchDir dir;
  auto file = dir.path() / ".window-state.json";
  ASSERT_TRUE(write_window_states(file, {{"main", sample()}}).ok());
  // The replacement is a new file renamed over the old one, so the old mode has to be carried over
  // to it.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  WindowState s = sample();
  s.width = 900;
  ASSERT_TRUE(write_window_states(file, {{"main", s}}).ok());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Shows that the second write took place; otherwise the mode would be kept just because nothing
  // changed.
  EXPECT_NE(ombrix::testing::read_file(file).find("\"width\": 900"), std::string::npos);
}

TEST(WindowStateFile, WhatIsNotARegularFileIsRefusedAndLeftAsItIs) {
  ombrix::testing::ScratchDir dir;
  ombrix::testing::DevNullGuard dev_null;
  for (const auto& f : ombrix::testing::make_special_files(dir)) {
    Status st = write_window_states(f.path, {{"main", sample()}});
    ASSERT_FALSE(st.ok()) << f.what;
    // A folder is refused in the system's wording for EISDIR, the other kinds with a fixed text;
    // both follow the path.
    EXPECT_EQ(st.message(), f.path.string() + (f.folder ? ": Is a directory (os error 21)" : ": not a regular file"))
        << f.what;
    EXPECT_TRUE(ombrix::testing::unchanged(f)) << f.what;
    EXPECT_TRUE(ombrix::testing::temp_files_beside(f).empty()) << f.what;
  }
}

TEST(WindowStateFile, AFailingWriteLeavesTheOldStateAndNoTemporaryFile) {
  ombrix::testing::ScratchDir dir;
  auto file = dir.path() / ".window-state.json";
  ASSERT_TRUE(write_window_states(file, {{"main", sample()}}).ok());
  const std::string before = ombrix::testing::read_file(file);
  using ombrix::testing::Role;
  for (const char* op : {"write", "fsync", "close", "rename", "fchmod"}) {
    // Built anew in each round, so one operation at a time fails.
    ombrix::testing::FailingOps ops;
    ops.target = file.string();
    ops.faults = {{op, Role::Temp, EIO}};
    WindowState s = sample();
    // Differs from the saved width of 1280, so a write that got through in spite of the fault
    // would show in the file.
    s.width = 1;
    Status st = write_window_states(file, {{"main", s}}, ops);
    EXPECT_FALSE(st.ok()) << op;
    EXPECT_EQ(ombrix::testing::read_file(file), before) << op;
    EXPECT_TRUE(ombrix::testing::temp_files_in(dir.path()).empty()) << op;
  }
}

}  // namespace
}  // namespace ombrix::platform
