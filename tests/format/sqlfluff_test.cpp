/*
 * Checks how a dialect for SQLFluff is settled and how its result is judged. Configuration folders
 * are listed, then searched for a dialect, and the answer decides whether the arguments get a
 * default one. After the run, exit code, output and messages together tell whether the text counts
 * as fixed.
 */
#include "format/sqlfluff.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace ombrix::format {
namespace {

using Args = std::vector<std::string>;

TEST(Sqlfluff, DialectComesFromConfigurationOrElseAnsi) {
  struct Case {
    const char* name;
    const char* file;
    const char* text;
    bool names_dialect;
  } cases[] = {
      {"own file", ".sqlfluff", "[sqlfluff]\ndialect = postgres\n", true},
      {"colon form", ".sqlfluff", "[sqlfluff]\ndialect: mysql\n", true},
      {"other section", ".sqlfluff", "[sqlfluff:rules]\ndialect = postgres\n", false},
      {"empty value", ".sqlfluff", "[sqlfluff]\ndialect =\n", false},
      {"commented out", ".sqlfluff", "[sqlfluff]\n# dialect = postgres\n", false},
      {"setup.cfg", "setup.cfg", "[metadata]\nname = x\n[sqlfluff]\n  dialect = tsql\n", true},
      {"tox.ini elsewhere", "tox.ini", "[tox]\ndialect = postgres\n", false},
      {"pyproject", "pyproject.toml", "[tool.sqlfluff.core]\ndialect = \"bigquery\"\n", true},
      {"pyproject other table", "pyproject.toml", "[tool.black]\ndialect = \"x\"\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per row keeps one row's file from deciding the next.
    testing::ScratchDir dir;
    dir.write(c.file, c.text);
    EXPECT_EQ(sqlfluff_config_names_dialect({dir.path()}), c.names_dialect);
  }
  testing::ScratchDir empty;
  // A folder without configuration and a path that does not exist both count as naming nothing.
  EXPECT_FALSE(sqlfluff_config_names_dialect({empty.path(), empty / "missing"}));
}

TEST(Sqlfluff, ConfigurationIsReadFromTheWorkingFolderAndTheUsersFolders) {
  testing::ScratchDir home;
  std::filesystem::create_directories(home / ".config/sqlfluff");
  home.write(".config/sqlfluff/.sqlfluff", "[sqlfluff]\ndialect = snowflake\n");
  auto folders = sqlfluff_config_folders("/work/project", home.path());
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0], "/work/project");
  EXPECT_TRUE(sqlfluff_config_names_dialect(folders));
  // Without a home folder only the working folder is left to search.
  EXPECT_EQ(sqlfluff_config_folders("/w", "").size(), 1u);
}

TEST(Sqlfluff, DialectArgumentIsAddedOnlyWhenNothingNamesOne) {
  // The option goes after the subcommand and before "-", and either spelling of an existing one
  // keeps it out.
  EXPECT_EQ(sqlfluff_args({"fix", "-"}, false), (Args{"fix", "--dialect", "ansi", "-"}));
  EXPECT_EQ(sqlfluff_args({"fix", "-"}, true), (Args{"fix", "-"}));
  EXPECT_EQ(sqlfluff_args({"fix", "--dialect", "mysql", "-"}, false), (Args{"fix", "--dialect", "mysql", "-"}));
  EXPECT_EQ(sqlfluff_args({"fix", "--dialect=mysql", "-"}, false), (Args{"fix", "--dialect=mysql", "-"}));
}

TEST(Sqlfluff, OnlyUnfixableLeftoversCountAsFixed) {
  // Exit code 1 passes only with real text and the unfixable notice. Parsing errors, exit code 2
  // or blank output each refuse it.
  EXPECT_TRUE(sqlfluff_fixed_with_leftovers(1, "SELECT * FROM t\n", "Unfixable violations detected.\n"));
  EXPECT_FALSE(sqlfluff_fixed_with_leftovers(1, "select a from\n", "  [1 templating/parsing errors found]\n"));
  EXPECT_FALSE(sqlfluff_fixed_with_leftovers(2, "SELECT * FROM t\n", "Unfixable violations detected.\n"));
  EXPECT_FALSE(sqlfluff_fixed_with_leftovers(1, "  \n", "Unfixable violations detected.\n"));
}

}  // namespace
}  // namespace ombrix::format
