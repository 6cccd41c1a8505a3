/*
 * Checks how command-line words become the list of paths to open, and what a second start does
 * with its own. launch_paths drops the program name, options and names that don't exist, and joins
 * the rest to the given working folder. on_second_instance sends that list as an event and then
 * calls the raise function; the tests record both to see their order and what happens when either
 * fails.
 */
#include "app/launch_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "support/recording_events.h"
#include "support/scratch.h"

namespace ombrix::app {
namespace {

namespace fs = std::filesystem;
using ombrix::testing::RecordingEvents;
using ombrix::testing::ScratchDir;
using ombrix::testing::write_file;

class LaunchPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "a.txt", "a");
    write_file(dir / "-x", "an option, even though a file has its name");
    write_file(dir / "quoted\"", "a real double quote in the name");
    // The byte 0xFF never occurs in UTF-8, so this name can't be sent to the page unchanged.
    write_file(dir / "bad\xff.txt", "not UTF-8");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "a.txt", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
  }
  ScratchDir dir;
  std::string cwd() const { return dir.path().string(); }
};

TEST_F(LaunchPathsTest, FiltersAndResolvesInCommandLineOrder) {
  const std::string d = cwd();
  std::vector<std::string> args = {
      d + "/a.txt",  // the program's own path: skipped even though it exists
      "a.txt", "-x", "missing.txt", "sub", d + "/sub/../a.txt", "", "quoted\"", "link", "dangling",
      "--flag", d + "/missing", "bad\xff.txt",
  };
  // Order and spelling are kept: ".." is not folded, and the link stays a link instead of becoming
  // its target. The dangling link counts as missing. An empty word joins to the folder itself, d +
  // "/", and the byte 0xFF arrives as U+FFFD, the bytes EF BF BD.
  std::vector<std::string> expected = {
      d + "/a.txt", d + "/sub", d + "/sub/../a.txt", d + "/", d + "/quoted\"", d + "/link",
      d + "/bad\xEF\xBF\xBD.txt",
  };
  EXPECT_EQ(launch_paths(args, d), expected);
}

TEST_F(LaunchPathsTest, EdgesOfTheArgumentList) {
  EXPECT_TRUE(launch_paths({}, cwd()).empty());
  EXPECT_TRUE(launch_paths({"ombrix"}, cwd()).empty());
  // A working folder given with its trailing separator joins the same way.
  EXPECT_EQ(launch_paths({"ombrix", "a.txt"}, cwd() + "/"), std::vector<std::string>{cwd() + "/a.txt"});
  // No readable working folder: an empty argument names nothing.
  EXPECT_TRUE(launch_paths({"ombrix", ""}, "").empty());
  // The root already ends in a separator, so no second one is added.
  EXPECT_EQ(launch_paths({"ombrix", ""}, "/"), std::vector<std::string>{"/"});
}

TEST_F(LaunchPathsTest, SecondStartEmitsItsPathsAgainstItsOwnWorkingFolderThenRaises) {
  RecordingEvents events;
  std::vector<std::string> order;
  // Notes how many events had been sent when the window was raised; "raise:0" would mean that it
  // was raised before its event.
  auto raise = [&] { order.push_back("raise:" + std::to_string(events.size())); };

  on_second_instance(events, {"ombrix", "a.txt", "missing", "sub"}, cwd(), raise);
  on_second_instance(events, {"ombrix"}, cwd(), raise);

  auto sent = events.events();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "open-paths");
  EXPECT_EQ(sent[0].payload, Json::array({cwd() + "/a.txt", cwd() + "/sub"}));
  EXPECT_EQ(sent[1].name, "open-paths");
  EXPECT_EQ(sent[1].payload, Json::array());
  // The window is raised after each event, also for a start without paths.
  EXPECT_EQ(order, (std::vector<std::string>{"raise:1", "raise:2"}));
}

TEST_F(LaunchPathsTest, SecondStartIgnoresFailuresToEmitAndToRaise) {
  RecordingEvents events;
  events.set_failing(true);
  bool raised = false;
  EXPECT_NO_THROW(on_second_instance(events, {"ombrix", "a.txt"}, cwd(), [&] {
    raised = true;
    throw std::runtime_error("no window");
  }));
  EXPECT_TRUE(raised);
  // An empty raise function is accepted, here while sending still fails.
  EXPECT_NO_THROW(on_second_instance(events, {"ombrix"}, cwd(), nullptr));
}

}  // namespace
}  // namespace ombrix::app
