// What sqlfluff needs that its command line in the formatter table does not give it.
// sqlfluff refuses to run without a dialect unless a configuration file names one, and it
// exits with status 1 after fixing what it could when a rule it cannot fix stays violated.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::format {

// The dialect used when no configuration names one.
inline constexpr std::string_view kDefaultSqlDialect = "ansi";

// Whether one of sqlfluff's configuration files in these folders names a dialect: "setup.cfg",
// "tox.ini", "pep8.ini" and ".sqlfluff" in their [sqlfluff] section, "pyproject.toml" in
// [tool.sqlfluff.core]. A folder may hold those files directly or be sqlfluff's own folder.
bool sqlfluff_config_names_dialect(const std::vector<std::filesystem::path>& folders);

// The folders sqlfluff reads its configuration from when it formats standard input in
// `working_folder`: that folder, the home folder and the user configuration folder.
std::vector<std::filesystem::path> sqlfluff_config_folders(const std::filesystem::path& working_folder,
                                                           const std::filesystem::path& home);

// The arguments with "--dialect ansi" after "fix" when they name no dialect and no
// configuration does.
std::vector<std::string> sqlfluff_args(std::vector<std::string> args, bool config_names_dialect);

// A status-1 run that only left violations it cannot fix: its output is the fixed text.
bool sqlfluff_fixed_with_leftovers(int exit_code, std::string_view out, std::string_view err);

}  // namespace ombrix::format
