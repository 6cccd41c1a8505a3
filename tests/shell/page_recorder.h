// A page as the shell core sees it, keeping what the shell sent, and a way to run the main
// loop until something arrived.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "shell/core/page_link.h"

namespace ombrix::shell::testing {

class PageRecorder : public PageLink {
 public:
  std::vector<Json> messages() const {
    std::vector<Json> out;
    for (const auto& t : texts) out.push_back(Json::parse(t));
    return out;
  }

  std::vector<std::string> texts;
  // The binary messages after each text, by the call they belong to.
  std::vector<std::pair<CallId, std::string>> parts;
  std::vector<std::string> drops;

 protected:
  void write(OutMessage message) override {
    texts.push_back(std::move(message.text));
    for (const auto& p : message.parts) parts.emplace_back(message.id, std::string(part_view(p)));
  }
  void drop(const std::string& reason) override { drops.push_back(reason); }

 public:

};

// Iterates the default main context until `done` holds or five seconds passed.
inline bool pump_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Runs every source that is ready now.
inline void pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace ombrix::shell::testing
