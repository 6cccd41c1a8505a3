// The page behind the web view as the shell core sees it. Messages go to the page by
// running `window.__ombrixReceive(<message>)` in the top frame, in send order; a byte answer
// waits here until the page fetches "/__ipc/bytes/{id}" from its own origin, once, so that
// large answers travel as raw bytes rather than as script text.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "shell/core/page_link.h"

namespace ombrix::shell::gtk {

class WebView;

class PageChannel : public PageLink {
 public:
  explicit PageChannel(WebView& view) : view_(&view) {}

  void send_text(std::string message) override;
  void send_bytes(CallId id, rpc::Bytes bytes) override;

  std::optional<rpc::Bytes> take_bytes(CallId id);

  // The document went away: nothing more reaches it, and bytes nobody fetched are dropped.
  void close();

 private:
  WebView* view_;
  std::map<CallId, rpc::Bytes> bytes_;
};

}  // namespace ombrix::shell::gtk
