/*
 * Runs a formatter as a child process and turns the outcome into a FormatResult. The tool is
 * checked against the policy and looked up before anything starts; then folder and arguments are
 * settled, and the text is handed over under the time and output limits. Afterwards the reason for
 * stopping is judged first and the exit status second.
 */
#include "format/format_external.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "format/sqlfluff.h"
#include "platform/process.h"
#include "text/utf8.h"

namespace ombrix::format {
namespace {

// The blanks of the rule that picks the error stream: ASCII space, tab, line feed, form
// feed and carriage return (a vertical tab is text).
bool holds_text(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r'; });
}

std::filesystem::path working_folder(const std::optional<std::string>& cwd) {
  if (cwd && !cwd->empty()) {
    struct stat st {};
    if (::stat(cwd->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return *cwd;
  }
  // Empty stands for this process's own folder; a missing folder or a path to a plain file ends up
  // here without an error.
  return {};
}

std::filesystem::path current_folder() {
  // With an error code, a working folder that was deleted gives an empty path and not an
  // exception.
  std::error_code ec;
  auto here = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path() : here;
}

FormatResult failed_run(const std::string& tool, const platform::ProcessOutput& run) {
  if (holds_text(run.err)) return FormatResult::failure(text::to_valid_utf8(run.err));
  if (holds_text(run.out)) return FormatResult::failure(text::to_valid_utf8(run.out));
  // Neither stream says why: the status is all there is to tell.
  return FormatResult::failure(tool + " ended with " + run.status.describe());
}

}  // namespace

FormatterPolicy FormatterPolicy::system() {
  FormatterPolicy policy;
  policy.tools = formatter_tools();
  const char* path = std::getenv("PATH");
  // getenv gives null for an unset variable, and a string must not be built from null.
  policy.search_path = path ? path : "";
  const char* home = std::getenv("HOME");
  policy.home = home ? home : "";
  return policy;
}

FormatResult format_external(FormatRequest request, const FormatterPolicy& policy) {
  // Refers to `request.tool`, which stays whole while `args` and `text` are moved out below, so
  // later messages can still name the tool.
  const std::string& tool = request.tool;
  if (std::find(policy.tools.begin(), policy.tools.end(), tool) == policy.tools.end())
    return FormatResult::failure(tool + " is not one of the formatters Ombrix runs");

  // Looked up here rather than by the child after it changed folders, so that no entry of
  // PATH can mean the folder the formatter is about to run in.
  auto program = platform::find_program(tool, policy.search_path);
  if (!program) return FormatResult::failure(std::strerror(ENOENT), true);

  platform::ProcessSpec spec;
  spec.program = program->string();
  spec.args = std::move(request.args);
  spec.cwd = working_folder(request.cwd);
  spec.stdin_stream = platform::StdStream::Pipe;
  const bool sqlfluff = tool == "sqlfluff";
  if (sqlfluff) {
    // The configuration is sought from the folder the child will run in, so `spec.cwd` must be set
    // by now. Whether a dialect is named there then shapes the arguments.
    auto folders = sqlfluff_config_folders(spec.cwd.empty() ? current_folder() : spec.cwd, policy.home);
    spec.args = sqlfluff_args(std::move(spec.args), sqlfluff_config_names_dialect(folders));
  }

  platform::OutputLimits limits;
  limits.time_limit = policy.time_limit;
  limits.max_output = policy.max_output;
  auto run = platform::run_process(std::move(spec), std::move(request.text), limits);
  if (!run) return FormatResult::failure(run.message());

  // Looked at before the status, so that a run cut short by a limit is reported as that and not by
  // how its process ended.
  switch (run->stopped) {
    case platform::StoppedBy::TimeLimit:
    {
      // The cast drops fractions: a limit of 1500 ms reads "1 second".
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(policy.time_limit).count();
      return FormatResult::failure(tool + " did not finish within " + std::to_string(seconds) +
                                   (seconds == 1 ? " second" : " seconds"));
    }
    case platform::StoppedBy::OutputLimit:
      return FormatResult::failure(tool + " wrote more than " + std::to_string(policy.max_output >> 20) +
                                   " MiB of output");
    case platform::StoppedBy::Nothing:
      break;
  }
  // For sqlfluff another status can count as success too; `code` is checked for a value before it
  // is read.
  if (run->status.success() ||
      (sqlfluff && run->status.code && sqlfluff_fixed_with_leftovers(*run->status.code, run->out, run->err)))
    return FormatResult::success(text::to_valid_utf8(run->out));
  return failed_run(tool, *run);
}

}  // namespace ombrix::format
