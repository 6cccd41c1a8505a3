#include "shell/gtk/page_channel.h"

#include "shell/core/protocol.h"
#include "shell/gtk/web_view.h"

namespace ombrix::shell::gtk {

void PageChannel::send_text(std::string message) {
  if (!view_) return;
  // The message is JSON text; as a JSON string it is also a JavaScript string literal.
  view_->run_script("window.__ombrixReceive && window.__ombrixReceive(" + dump_json(Json(std::move(message))) + ")");
}

void PageChannel::send_bytes(CallId id, rpc::Bytes bytes) {
  if (!view_) return;
  bytes_[id] = std::move(bytes);
  send_text(encode_bytes_header(id));
}

std::optional<rpc::Bytes> PageChannel::take_bytes(CallId id) {
  auto it = bytes_.find(id);
  if (it == bytes_.end()) return std::nullopt;
  rpc::Bytes out = std::move(it->second);
  bytes_.erase(it);
  return out;
}

void PageChannel::close() {
  view_ = nullptr;
  bytes_.clear();
}

}  // namespace ombrix::shell::gtk
