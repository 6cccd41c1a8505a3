#include "shell/core/page_api.h"

#include <cctype>

#include "app/app_context.h"

namespace ombrix::shell {
namespace {

// Glob match where '*' stands for any run of characters.
bool glob(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

Status check_shell_operation(const app::AppContext& app, std::string_view op) {
  if (app.page_api_allows(op)) return {};
  return make_error("shell operation " + std::string(op) + " is not allowed");
}

bool url_matches(std::string_view pattern, std::string_view url) {
  // Schemes are case-insensitive ("HTTPS://" is "https://"); the rest compares as written.
  std::string normalized(url);
  auto colon = normalized.find(':');
  if (colon == std::string::npos) return false;
  for (std::size_t i = 0; i < colon; ++i)
    normalized[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(normalized[i])));
  return glob(pattern, normalized);
}

Status check_open_url(const app::AppContext& app, std::string_view url) {
  for (const auto& pattern : app.opener_patterns)
    if (url_matches(pattern, url)) return {};
  return make_error("opening " + std::string(url) + " is not allowed");
}

}  // namespace ombrix::shell
