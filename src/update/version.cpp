/*
 * Reads version text into three numbers and a list of pre-release identifiers, and ranks two such
 * results. Parsing is strict and returns an error for malformed numbers or empty identifiers, so
 * the comparison can work on the parts without checking them again. Build metadata is cut off
 * while parsing and never reaches the comparison.
 */
#include "update/version.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/trim.h"

namespace ombrix::update {

Result<Version> parse_version(std::string_view text) {
  std::string_view s = trim_blanks(text);
  const auto bad = make_error("\"" + std::string(text) + "\" is not a version number");
  if (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  // The "+" is cut before the "-" is looked for, because build metadata may hold dashes:
  // "1.0.0+a-b" has no pre-release.
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  std::string_view pre;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    pre = s.substr(dash + 1);
    s = s.substr(0, dash);
    if (pre.empty()) return bad;
  }
  Version v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = s.find('.');
    std::string_view num = i < 2 ? s.substr(0, dot) : s;
    if (i < 2 && dot == std::string_view::npos) return bad;
    // "0" is accepted, "01" is not.
    if (num.empty() || (num.size() > 1 && num[0] == '0')) return bad;
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), *parts[i]);
    // Refuses numbers too large for 64 bits, and stray characters after the digits.
    if (ec != std::errc() || p != num.data() + num.size()) return bad;
    if (i < 2) s.remove_prefix(dot + 1);
  }
  while (!pre.empty()) {
    auto dot = pre.find('.');
    std::string_view id = pre.substr(0, dot);
    if (id.empty()) return bad;
    v.prerelease.emplace_back(id);
    if (dot == std::string_view::npos) break;
    pre.remove_prefix(dot + 1);
    // Without this, a trailing dot as in "1.0.0-rc." would simply end the loop and be accepted.
    if (pre.empty()) return bad;
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release ranks above its pre-releases.
  if (a.prerelease.empty() || b.prerelease.empty())
    return a.prerelease.empty() == b.prerelease.empty() ? 0 : a.prerelease.empty() ? 1 : -1;
  auto numeric = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const auto &x = a.prerelease[i], &y = b.prerelease[i];
    bool nx = numeric(x), ny = numeric(y);
    if (nx && ny) {
      // Compares digits without converting them, so their length has no limit: "9" is shorter than
      // "10" and ranks lower.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (nx != ny) {
      // A numeric identifier ranks below a textual one: 1.0.0-1 comes before 1.0.0-rc.
      return nx ? -1 : 1;
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  // When the shared identifiers are equal, the longer list ranks higher: "rc" comes before "rc.1".
  return cmp(a.prerelease.size(), b.prerelease.size());
}

}  // namespace ombrix::update
