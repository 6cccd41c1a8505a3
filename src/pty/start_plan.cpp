/*
 * Decides what a terminal will run without touching the system. plan_start prefers a command line
 * that is not blank, falls back to the shell list, and adds the terminal variables to either; its
 * helpers trim, clamp and recognize bash.
 */
#include "pty/start_plan.h"

#include <algorithm>

namespace ombrix::pty {
namespace {

constexpr std::uint16_t kMinRows = 2, kMaxRows = 1000;
constexpr std::uint16_t kMinCols = 10, kMaxCols = 2000;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view file_stem(std::string_view program) {
  std::string_view name = program.substr(program.find_last_of('/') + 1);
  // The last dot of ".." is at 1, so the cut below would leave ".".
  if (name == "..") return name;
  auto dot = name.find_last_of('.');
  // A leading dot starts a hidden name, not a suffix: "bash.exe" gives "bash", ".bash" stays
  // whole.
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace

platform::TerminalSize clamp_size(std::uint16_t cols, std::uint16_t rows) {
  // TerminalSize takes rows first, the reverse of the parameters. A request of 0 by 0 becomes 10
  // columns and 2 rows.
  return {std::clamp(rows, kMinRows, kMaxRows), std::clamp(cols, kMinCols, kMaxCols)};
}

bool is_bash_program(std::string_view program) {
  std::string_view stem = file_stem(program);
  constexpr std::string_view kBash = "bash";
  // The sizes are compared first, so std::equal cannot read past the end of kBash.
  return stem.size() == kBash.size() && std::equal(stem.begin(), stem.end(), kBash.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

Result<StartPlan> plan_start(const StartRequest& request) {
  StartPlan plan;
  plan.size = clamp_size(request.cols, request.rows);
  // Trimming only decides whether there is a command; the shell receives the text untrimmed.
  if (request.command && !trim(*request.command).empty()) {
    plan.argv = {std::string(kCommandShell), "-c", *request.command};
    plan.label = "the command";
  } else {
    if (!request.shell || request.shell->empty() || trim(request.shell->front()).empty())
      return make_error(std::string(kNoShellText));
    plan.argv = *request.shell;
    // Only the program is trimmed; its arguments stay as given.
    plan.argv.front() = std::string(trim(plan.argv.front()));
    plan.label = "the shell";
    // Keeps a login profile of bash from moving to the home folder.
    if (is_bash_program(plan.argv.front())) plan.env.push_back({"CHERE_INVOKING", "1"});
  }
  plan.env.push_back({"TERM", "xterm-256color"});
  plan.env.push_back({"COLORTERM", "truecolor"});
  return plan;
}

}  // namespace ombrix::pty
