// The application-data commands through the program's own table and dispatcher.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/command_harness.h"

namespace ombrix::appdata {
namespace {

using ombrix::testing::CommandHarness;
using ombrix::testing::error_of;
using ombrix::testing::json_of;
using ombrix::testing::read_file;

// Runs the three commands in a row on one harness, so each step sees the folder state left by the
// one before.
TEST(AppDataCommands, ReadWriteAndPathShareOneFolder) {
  CommandHarness c;
  EXPECT_FALSE(std::filesystem::exists(c.folders.roaming));
  // Asking for the path creates the folder, which did not exist a moment ago.
  EXPECT_EQ(json_of(c.call("app_data_path")), Json(c.folders.roaming.string()));
  EXPECT_TRUE(std::filesystem::is_directory(c.folders.roaming));

  EXPECT_EQ(json_of(c.call("app_read", Json{{"name", "session.json"}})), Json(nullptr));
  EXPECT_EQ(json_of(c.call("app_write", Json{{"name", "session.json"}, {"content", "{\"docs\": []}"}})), Json(nullptr));
  EXPECT_EQ(read_file(c.folders.roaming / "session.json"), "{\"docs\": []}");
  // The content comes back as a JSON string, not as a parsed object: the command does not
  // interpret the text.
  EXPECT_EQ(json_of(c.call("app_read", Json{{"name", "session.json"}})), Json("{\"docs\": []}"));
}

// Both kinds of failure arrive as plain text: a refused name from the name check, and a missing or
// mistyped argument with the argument and the command named.
TEST(AppDataCommands, RefusalsAndArgumentErrorsAreTexts) {
  CommandHarness c;
  EXPECT_EQ(error_of(c.call("app_read", Json{{"name", "../settings.json"}})), "invalid app data file name");
  EXPECT_EQ(error_of(c.call("app_write", Json{{"name", ""}, {"content", "x"}})), "invalid app data file name");
  EXPECT_EQ(error_of(c.call("app_read", Json::object())), "invalid args `name` for command `app_read`: command app_read missing required key name");
  EXPECT_EQ(error_of(c.call("app_write", Json{{"name", "a.json"}, {"content", 5}})),
            "invalid args `content` for command `app_write`: invalid type: integer `5`, expected a string");
  // The call with the mistyped content was refused before a file was made.
  EXPECT_FALSE(std::filesystem::exists(c.folders.roaming / "a.json"));
}

}  // namespace
}  // namespace ombrix::appdata
