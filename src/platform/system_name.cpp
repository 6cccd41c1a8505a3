/*
 * Reads the first usable os-release file into a display name. Each file goes through read_name,
 * which cleans its values with unquote; a file that cannot be opened or yields no name passes the
 * turn to the next one.
 */
#include "platform/system_name.h"

#include <fstream>
#include <optional>
#include <string_view>

namespace ombrix::platform {
namespace {

// A value of os-release: the text after "KEY=", without its quotes and with the shell
// escapes that the format allows (\" \\ \$ \`) undone.
std::string unquote(std::string_view value) {
  // The length check keeps a lone quote character from counting as both its opening and closing
  // quote.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash is dropped and the character after it kept, so a\$b gives a$b; one at the very
    // end stays.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

std::optional<std::string> read_name(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line, pretty, name;
  while (std::getline(in, line)) {
    std::string_view l(line);
    if (l.rfind("PRETTY_NAME=", 0) == 0) pretty = unquote(l.substr(12));
    else if (l.rfind("NAME=", 0) == 0) name = unquote(l.substr(5));
  }
  if (!pretty.empty()) return pretty;
  if (!name.empty()) return name;
  return std::nullopt;
}

}  // namespace

std::string system_name_from(std::initializer_list<std::filesystem::path> files) {
  for (const auto& file : files) {
    auto name = read_name(file);
    if (!name) continue;
    // "Example OS" becomes "Linux (Example OS)", while "Example Linux" is returned unchanged.
    if (name->find("Linux") != std::string::npos) return *name;
    return "Linux (" + *name + ")";
  }
  return "Linux";
}

std::string system_name() { return system_name_from({"/etc/os-release", "/usr/lib/os-release"}); }

}  // namespace ombrix::platform
