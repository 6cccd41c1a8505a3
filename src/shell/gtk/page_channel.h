// The page behind the web view as the shell core sees it. Once the web view's own process
// opened the page channel (web_process/page_bridge.cpp) for the document, each message goes
// there with its parts, which reach the page as typed arrays at memory speed. Until then
// (and for good when the module could not be loaded), messages go to the page by running
// `window.__ombrixReceive(<message>)` in the top frame, in send order, and what would make a
// long script (a binary part, or a text message of more than kScriptTextLimit bytes) waits
// here until the page fetches it from its own origin, once: "/__ipc/part/{id}/{index}" for a
// part, "/__ipc/box/{n}" for a text that {"t":"box","n":n} announced. Large answers thus
// travel as bytes, never as script source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "shell/core/page_link.h"

namespace ombrix::shell::gtk {

class WebView;

inline constexpr std::size_t kScriptTextLimit = std::size_t{64} << 10;

class PageChannel : public PageLink {
 public:
  explicit PageChannel(WebView& view) : view_(&view) {}

  // What waits under a path below "/__ipc/" ("part/5/0", "box/3"), taken once.
  std::optional<OutPart> take(const std::string& key);

  // The document went away: nothing more reaches it, and what nobody fetched is dropped.
  void close();

  // Called when the shell gave up on this channel (after the page was told to reset).
  void on_drop(std::function<void()> fn) { on_drop_ = std::move(fn); }

  // The web view's page channel is open for this document.
  void use_wire() { wire_ = true; }
  bool uses_wire() const { return wire_; }

 protected:
  void write(OutMessage message) override;
  void drop(const std::string& reason) override;

 private:
  void run(const std::string& message);

  WebView* view_;
  std::map<std::string, OutPart> waiting_;
  std::uint64_t next_box_ = 0;
  std::function<void()> on_drop_;
  bool wire_ = false;
};

}  // namespace ombrix::shell::gtk
