// Helpers of the language-server tests: fake servers written as small Python programs,
// starting servers through the program's own commands and reading what they told the page.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/command_harness.h"

namespace ombrix::testing {

// Writes an executable Python 3 program `name` into the harness's folder; answers its path.
std::string fake_server(CommandHarness& h, const std::string& name, const std::string& python);

// Starts a server; the id, or the error text as a test failure.
std::optional<std::uint32_t> start_lsp(CommandHarness& h, const std::string& command,
                                       const std::vector<std::string>& args, const std::string& cwd);

// The bodies "lsp:msg" brought for the id so far, in order.
std::vector<std::string> lsp_messages(const CommandHarness& h, std::uint32_t id);
bool wait_lsp_messages(const CommandHarness& h, std::uint32_t id, std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::seconds(20));
// The id's "lsp:exit" payload, waiting for it; none when it did not come in time.
std::optional<Json> wait_lsp_exit(const CommandHarness& h, std::uint32_t id,
                                  std::chrono::milliseconds limit = std::chrono::seconds(20));

// The first "lsp:msg" of the id whose JSON satisfies `match`, waiting for it.
std::optional<Json> wait_lsp_json(const CommandHarness& h, std::uint32_t id,
                                  const std::function<bool(const Json&)>& match,
                                  std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace ombrix::testing
