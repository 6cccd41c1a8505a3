/*
 * Decides whether a sqlfluff command line needs a dialect added, and judges how the run ended. The
 * folder list feeds a line-by-line search of the configuration files, and the yes or no of that
 * search is what the argument builder takes. Nothing is cached, so each search reads the files as
 * they are on disk at that moment.
 */
#include "format/sqlfluff.h"

#include <algorithm>
#include <fstream>

#include "common/trim.h"

namespace ombrix::format {
namespace {

struct ConfigFile {
  std::string_view name;
  std::string_view section;  // where the dialect key counts
};

constexpr ConfigFile kConfigFiles[] = {
    {"setup.cfg", "sqlfluff"},   {"tox.ini", "sqlfluff"},
    {"pep8.ini", "sqlfluff"},    {".sqlfluff", "sqlfluff"},
    {"pyproject.toml", "tool.sqlfluff.core"},
};

// A "dialect = ..." line with a value inside `section` of an INI or TOML text.
bool names_dialect(std::istream& in, std::string_view section) {
  // Keys above the first header belong to the empty section name, so they match neither wanted
  // section.
  std::string current;
  for (std::string raw; std::getline(in, raw);) {
    std::string_view line = trim_blanks(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      auto close = line.find(']');
      // For "[sqlfluff]" the bracket is at 9, so 8 characters from position 1 are kept; an
      // unclosed header keeps the rest of its line.
      current = std::string(trim_blanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
      continue;
    }
    if (current != section) continue;
    auto eq = line.find_first_of("=:");
    if (eq == std::string_view::npos || trim_blanks(line.substr(0, eq)) != "dialect") continue;
    std::string_view value = trim_blanks(line.substr(eq + 1));
    // An empty or merely quoted-empty value does not end the search, as a later line may still
    // name one.
    if (!value.empty() && value != "\"\"" && value != "''") return true;
  }
  return false;
}

}  // namespace

bool sqlfluff_config_names_dialect(const std::vector<std::filesystem::path>& folders) {
  for (const auto& folder : folders) {
    for (const auto& file : kConfigFiles) {
      std::ifstream in(folder / file.name);
      // A file that cannot be opened counts as naming no dialect.
      if (in && names_dialect(in, file.section)) return true;
    }
  }
  return false;
}

std::vector<std::filesystem::path> sqlfluff_config_folders(const std::filesystem::path& working_folder,
                                                           const std::filesystem::path& home) {
  std::vector<std::filesystem::path> folders{working_folder};
  if (!home.empty()) {
    folders.push_back(home);
    folders.push_back(home / ".config" / "sqlfluff");
  }
  return folders;
}

std::vector<std::string> sqlfluff_args(std::vector<std::string> args, bool config_names_dialect) {
  if (config_names_dialect) return args;
  for (const auto& a : args)
    if (a == "--dialect" || a == "-d" || a.rfind("--dialect=", 0) == 0) return args;
  auto fix = std::find(args.begin(), args.end(), "fix");
  // {"fix", "-"} becomes {"fix", "--dialect", "ansi", "-"}; without "fix" the pair goes at the
  // end.
  auto at = fix == args.end() ? args.end() : fix + 1;
  args.insert(at, {"--dialect", std::string(kDefaultSqlDialect)});
  return args;
}

bool sqlfluff_fixed_with_leftovers(int exit_code, std::string_view out, std::string_view err) {
  return exit_code == 1 && !trim_blanks(out).empty() && trim_blanks(err) == "Unfixable violations detected.";
}

}  // namespace ombrix::format
