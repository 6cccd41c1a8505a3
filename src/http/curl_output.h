// What curl reports about one transfer: the few facts the tool uses, one a line, on standard
// output ("-w" with kCurlResultFormat: far cheaper for curl than its whole JSON record), and
// on failure the first line of its standard error. Both are outside input and are read
// leniently: a value of the wrong kind counts as absent. No fact can hold a line break (the
// two texts come from single header lines), so the lines stand in a fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::http {

struct HopResult {
  std::uint16_t status = 0;
  std::string content_type;
  double time_seconds = 0;
  std::uint64_t size = 0;  // bytes curl received for the body (compressed when it was)
  std::string redirect_url;
};

// The "-w" format whose output parse_curl_result reads: status, total seconds, body bytes,
// content type, redirect target.
extern const char* const kCurlResultFormat;

// Fails with "curl gave no result" when the first line holds no status number.
Result<HopResult> parse_curl_result(std::string_view out);

// The user's text for a curl that exited with `exit_code`: its first non-blank error line
// without "curl: " and "(N) ", or "curl failed (exit code N)".
std::string curl_error_text(std::string_view err, int exit_code);

}  // namespace ombrix::http
