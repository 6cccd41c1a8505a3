// Runs one external formatter over a text: the text on its standard input, its standard
// output as the result. Only the formatters of the interface's formatter table run, found
// through PATH by this process (never in the working folder), with a time and an output
// limit; every outcome, starting failures included, is answered as a FormatResult.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "format/format_result.h"

namespace ombrix::format {

// The programs the interface's formatter table names.
inline const std::vector<std::string>& formatter_tools() {
  static const std::vector<std::string> tools{"rustfmt", "gofmt",  "ruff",  "clang-format", "dotnet",
                                              "google-java-format", "shfmt", "sqlfluff"};
  return tools;
}

struct FormatRequest {
  std::string tool;               // a bare program name
  std::vector<std::string> args;  // passed one by one, as they are
  std::string text;               // given on standard input as UTF-8
  // The folder to run in when it is an existing folder (links followed); otherwise the
  // program runs in this process's working folder. The interface gives the document's
  // folder only when the user trusts it, because formatters read configuration from there.
  std::optional<std::string> cwd;
};

// What a run may do and where it looks; `system()` is the program's own.
struct FormatterPolicy {
  std::vector<std::string> tools;  // bare names that may run
  std::string search_path;         // ':'-separated, like PATH
  std::filesystem::path home;      // where user-level formatter configuration lives
  std::chrono::milliseconds time_limit{60'000};
  std::size_t max_output = std::size_t{256} << 20;  // standard output and error together

  // The formatter table's tools, this process's PATH and HOME, 60 seconds, 256 MiB.
  static FormatterPolicy system();
};

// The answer of `format_external`:
// - a tool outside the policy: not ok, "{tool} is not one of the formatters Ombrix runs";
// - not found on the search path: not ok, notFound, the system's text for a missing file;
// - exit status 0: ok, the standard output (invalid UTF-8 replaced by U+FFFD);
// - another status: not ok, the standard error when it holds more than blanks, else the
//   standard output, else "{tool} ended with {status}";
// - past the time limit: killed, "{tool} did not finish within {n} seconds";
// - past the output limit: killed, "{tool} wrote more than {n} MiB of output".
FormatResult format_external(FormatRequest request, const FormatterPolicy& policy);

}  // namespace ombrix::format
