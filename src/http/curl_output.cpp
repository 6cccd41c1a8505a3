/*
 * Turns curl's two text outputs into a typed result or a message for the user. The lines of the
 * "-w" output are taken off the front one by one, so the order of the parsing steps must match the
 * format string. Only a missing status is an error; an unreadable time or size becomes 0.
 */
#include "http/curl_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/trim.h"

namespace ombrix::http {
namespace {

// A number that a whole line holds, blanks and a leading '+' aside.
std::optional<double> number_of(std::string_view text) {
  text = trim_blanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  // from_chars also accepts "inf" and "nan", so callers have to deal with both; "12ms" stops
  // before the end and yields no value.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::uint64_t saturate_u64(double v) {
  if (!(v > 0)) return 0;  // negative and NaN
  // As a double this literal rounds to 2^64, and casting that or anything larger to 64 bits would
  // be undefined.
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// The next line of `rest` (without its '\n'), taken off it; empty once none is left.
std::string_view next_line(std::string_view& rest) {
  std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace

const char* const kCurlResultFormat =
    "%{http_code}\n%{time_total}\n%{size_download}\n%{content_type}\n%{redirect_url}\n";

Result<HopResult> parse_curl_result(std::string_view out) {
  const Error no_result = make_error("curl gave no result");
  std::string_view rest = out;
  auto status = number_of(next_line(rest));
  if (!status) return no_result;
  HopResult r;
  // clamp hands a NaN through unchanged, and casting a NaN to an integer is undefined.
  double s = std::isnan(*status) ? 0 : std::clamp(*status, 0.0, 65535.0);
  r.status = static_cast<std::uint16_t>(s);
  r.time_seconds = number_of(next_line(rest)).value_or(0);
  if (!std::isfinite(r.time_seconds)) r.time_seconds = 0;
  r.size = saturate_u64(number_of(next_line(rest)).value_or(0));
  r.content_type = std::string(next_line(rest));
  r.redirect_url = std::string(next_line(rest));
  return r;
}

std::string curl_error_text(std::string_view err, int exit_code) {
  while (!err.empty()) {
    std::size_t end = err.find('\n');
    std::string_view line = err.substr(0, end);
    err = end == std::string_view::npos ? std::string_view() : err.substr(end + 1);
    line = trim_blanks(line);
    if (line.empty()) continue;
    if (line.starts_with("curl: ")) line.remove_prefix(6);
    if (line.size() > 1 && line.front() == '(') {
      // For "curl: (6) Could not resolve host", i stops at 2 and the i + 2 = 4 characters "(6) "
      // are dropped. Parentheses that hold no digits stay in the message.
      std::size_t i = 1;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
      if (i > 1 && line.substr(i).starts_with(") ")) line.remove_prefix(i + 2);
    }
    line = trim_blanks(line);
    if (!line.empty()) return std::string(line);
    break;
  }
  return "curl failed (exit code " + std::to_string(exit_code) + ")";
}

}  // namespace ombrix::http
