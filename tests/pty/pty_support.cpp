/*
 * Starts terminals through the harness's commands and finds out what became of them from the
 * events it recorded. No output is kept here: each call joins the data of one id again from the
 * recorded events, in their order. The process helpers read /proc instead, so they also see what
 * no event tells.
 */
#include "pty/pty_support.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/scratch.h"

namespace ombrix::testing {

std::optional<std::uint32_t> start_pty(CommandHarness& h, Json args) {
  rpc::Reply reply = h.call("pty_start", std::move(args));
  Json id = json_of(reply);
  // ADD_FAILURE does not end the test, so callers must check the optional before they use the id.
  if (!id.is_number_unsigned()) {
    ADD_FAILURE() << "pty_start: " << error_of(reply);
    return std::nullopt;
  }
  return id.get<std::uint32_t>();
}

Json sh_terminal(const std::string& cwd, const std::string& script) {
  return Json{{"cwd", cwd}, {"cols", 80}, {"rows", 24}, {"shell", Json::array({"/bin/sh", "-c", script})}};
}

std::string pty_output(const CommandHarness& h, std::uint32_t id) {
  std::string out;
  for (const auto& e : h.recorded.named("pty:data"))
    if (e.payload["id"] == id) out += e.payload["data"].get<std::string>();
  return out;
}

std::size_t pty_data_events(const CommandHarness& h, std::uint32_t id) {
  std::size_t n = 0;
  for (const auto& e : h.recorded.named("pty:data"))
    if (e.payload["id"] == id) ++n;
  return n;
}

bool wait_pty_output(const CommandHarness& h, std::uint32_t id, const std::string& text,
                     std::chrono::milliseconds limit) {
  return h.recorded.wait_until(
      [&](const std::vector<RecordedEvent>& events) {
        // Joined before searching, so a text that arrives split, such as "pi" and then "ds ", is
        // still found.
        std::string out;
        for (const auto& e : events)
          if (e.name == "pty:data" && e.payload["id"] == id) out += e.payload["data"].get<std::string>();
        return out.find(text) != std::string::npos;
      },
      limit);
}

std::optional<std::uint32_t> wait_pty_exit(const CommandHarness& h, std::uint32_t id,
                                           std::chrono::milliseconds limit) {
  // Filled in by the condition below; when the time runs out it is still empty, and that is the
  // answer.
  std::optional<std::uint32_t> code;
  h.recorded.wait_until(
      [&](const std::vector<RecordedEvent>& events) {
        for (const auto& e : events)
          if (e.name == "pty:exit" && e.payload["id"] == id) code = e.payload["code"].get<std::uint32_t>();
        return code.has_value();
      },
      limit);
  return code;
}

std::optional<char> process_state(long pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold ")" or spaces, so the last ")"
  // counts. In "7 (sh) S 1" it is at 5 and the state letter at 7.
  auto paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size()) return std::nullopt;
  return stat[paren + 2];
}

bool wait_process_gone(long pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // A zombie keeps its entry, with the letter 'Z', so the loop goes on until it is reaped.
  while (process_state(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace ombrix::testing
