/*
 * Writes small Python programs as language servers, starts them through the `lsp_start` command
 * and reads back the events recorded for them. The id from `start_lsp` is what the other helpers
 * filter by, so several servers can share one harness. The waiting helpers go through the event
 * list they are given from its start, so they count events already in it.
 */
#include "lsp/lsp_support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace ombrix::testing {

std::string fake_server(CommandHarness& h, const std::string& name, const std::string& python) {
  // The two lines put in front let the snippets use `sys`, `time` and `os` without importing them.
  auto path = h.dir.write(name, "#!/usr/bin/env python3\nimport sys, time, os\n" + python);
  ::chmod(path.c_str(), 0755);
  return path.string();
}

std::optional<std::uint32_t> start_lsp(CommandHarness& h, const std::string& command,
                                       const std::vector<std::string>& args, const std::string& cwd) {
  auto reply = h.call("lsp_start", Json{{"command", command}, {"args", args}, {"cwd", cwd}});
  Json v = json_of(reply);
  // The failure is recorded but does not end the test, so callers must check the id before using
  // it.
  if (!v.is_number_unsigned()) {
    ADD_FAILURE() << "lsp_start failed: " << error_of(reply);
    return std::nullopt;
  }
  return v.get<std::uint32_t>();
}

std::vector<std::string> lsp_messages(const CommandHarness& h, std::uint32_t id) {
  std::vector<std::string> out;
  for (const auto& e : h.recorded.named("lsp:msg"))
    if (e.payload["id"] == id) out.push_back(e.payload["msg"].get<std::string>());
  return out;
}

// True for `count` or more messages, false when the limit passes first.
bool wait_lsp_messages(const CommandHarness& h, std::uint32_t id, std::size_t count, std::chrono::milliseconds limit) {
  return h.recorded.wait_until(
      [&](const std::vector<RecordedEvent>& events) {
        std::size_t n = 0;
        for (const auto& e : events)
          if (e.name == "lsp:msg" && e.payload["id"] == id) ++n;
        return n >= count;
      },
      limit);
}

std::optional<Json> wait_lsp_exit(const CommandHarness& h, std::uint32_t id, std::chrono::milliseconds limit) {
  std::optional<Json> found;
  // The result of the wait is dropped, since an empty `found` already says that time ran out.
  h.recorded.wait_until(
      [&](const std::vector<RecordedEvent>& events) {
        for (const auto& e : events)
          if (e.name == "lsp:exit" && e.payload["id"] == id) {
            found = e.payload;
            return true;
          }
        return false;
      },
      limit);
  return found;
}

std::optional<Json> wait_lsp_json(const CommandHarness& h, std::uint32_t id,
                                  const std::function<bool(const Json&)>& match, std::chrono::milliseconds limit) {
  std::optional<Json> found;
  h.recorded.wait_until(
      [&](const std::vector<RecordedEvent>& events) {
        for (const auto& e : events) {
          if (e.name != "lsp:msg" || e.payload["id"] != id) continue;
          // Parsing without exceptions: a body that is not JSON is passed over instead of ending
          // the wait.
          Json msg = Json::parse(e.payload["msg"].get<std::string>(), nullptr, false);
          if (!msg.is_discarded() && match(msg)) {
            found = msg;
            return true;
          }
        }
        return false;
      },
      limit);
  return found;
}

}  // namespace ombrix::testing
