#include "http/curl_output.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "common/json.h"
#include "common/trim.h"

namespace ombrix::http {
namespace {

// A number, or a text that holds one whole.
std::optional<double> number_of(const Json& j) {
  if (j.is_number()) return j.get<double>();
  if (!j.is_string()) return std::nullopt;
  std::string_view text = trim_blanks(j.get_ref<const std::string&>());
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::uint64_t saturate_u64(double v) {
  if (!(v > 0)) return 0;  // negative and NaN
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

}  // namespace

Result<HopResult> parse_curl_result(std::string_view out) {
  const Error no_result = make_error("curl gave no result");
  Json j = Json::parse(trim_blanks(out), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return no_result;
  auto code = j.find("http_code");
  if (code == j.end()) return no_result;
  auto status = number_of(*code);
  if (!status) return no_result;
  HopResult r;
  double s = std::isnan(*status) ? 0 : std::clamp(*status, 0.0, 65535.0);
  r.status = static_cast<std::uint16_t>(s);
  r.content_type = text_of(j, "content_type");
  if (auto t = j.find("time_total"); t != j.end()) r.time_seconds = number_of(*t).value_or(0);
  if (!std::isfinite(r.time_seconds)) r.time_seconds = 0;
  if (auto n = j.find("size_download"); n != j.end()) r.size = saturate_u64(number_of(*n).value_or(0));
  r.redirect_url = text_of(j, "redirect_url");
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
