// Helpers of the terminal tests: starting terminals through the program's own commands and
// reading what they told the page.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "support/command_harness.h"

namespace ombrix::testing {

// Starts a terminal; the id, or the error text as a test failure.
std::optional<std::uint32_t> start_pty(CommandHarness& h, Json args);
// A shell list that starts `script` under sh in the given folder.
Json sh_terminal(const std::string& cwd, const std::string& script);

// Everything "pty:data" brought for the id so far, joined.
std::string pty_output(const CommandHarness& h, std::uint32_t id);
std::size_t pty_data_events(const CommandHarness& h, std::uint32_t id);
bool wait_pty_output(const CommandHarness& h, std::uint32_t id, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));
// The code of the id's "pty:exit", waiting for it; none when it did not come in time.
std::optional<std::uint32_t> wait_pty_exit(const CommandHarness& h, std::uint32_t id,
                                           std::chrono::milliseconds limit = std::chrono::seconds(20));

// The state letter of a process ('S', 'Z', ...), or none once it is gone.
std::optional<char> process_state(long pid);
// Waits until the process is gone for good (neither running nor left unreaped).
bool wait_process_gone(long pid, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace ombrix::testing
