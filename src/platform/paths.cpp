#include "platform/paths.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/quote.h"

namespace ombrix::platform {
namespace {

std::string_view without_trailing_separators(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

}  // namespace

std::string os_error_text(int error_number) {
  // The description is always the untranslated one: texts go to the page as they are.
  const char* text = ::strerrordesc_np(error_number);
  std::string out = text ? text : ("Unknown error " + std::to_string(error_number));
  return out + " (os error " + std::to_string(error_number) + ")";
}

std::string display_path(std::string_view path) {
  constexpr std::string_view unc = "\\\\?\\UNC\\";
  constexpr std::string_view plain = "\\\\?\\";
  if (path.substr(0, unc.size()) == unc) return "\\\\" + std::string(path.substr(unc.size()));
  if (path.substr(0, plain.size()) == plain) return std::string(path.substr(plain.size()));
  return std::string(path);
}

std::optional<std::string> canonical_path(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string file_name(std::string_view path) {
  std::string_view p = without_trailing_separators(path);
  // "a/." names "a".
  while (p.size() >= 2 && p.substr(p.size() - 2) == "/.") p = without_trailing_separators(p.substr(0, p.size() - 2));
  if (p.empty() || p == "/" || p == ".") return "";
  auto slash = p.rfind('/');
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (last == "..") return "";
  return std::string(last);
}

std::string parent_folder(std::string_view path) {
  std::string_view p = without_trailing_separators(path);
  if (p.empty() || p == "/") return "";
  auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(without_trailing_separators(p.substr(0, slash)));
}

std::string quoted_path(std::string_view path) { return quote_text(path); }

std::string current_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace ombrix::platform
