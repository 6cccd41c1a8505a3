// Regular expressions for error texts that name files: a template with "{name}" places,
// filled with paths that must match exactly as they are.
#pragma once

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::testing {

// The text as a regular expression that matches exactly it.
inline std::string regex_escape(const std::string& s) {
  return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// `pattern` with every "{name}" replaced by its value, escaped.
inline std::string fill_pattern(std::string pattern, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    const std::string place = "{" + name + "}";
    for (std::size_t at = pattern.find(place); at != std::string::npos; at = pattern.find(place, at)) {
      std::string escaped = regex_escape(value);
      pattern.replace(at, place.size(), escaped);
      at += escaped.size();
    }
  }
  return pattern;
}

}  // namespace ombrix::testing
