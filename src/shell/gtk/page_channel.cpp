#include "shell/gtk/page_channel.h"

#include <cstdio>

#include "shell/core/protocol.h"
#include "shell/gtk/web_view.h"

namespace ombrix::shell::gtk {

void PageChannel::run(const std::string& message) {
  // The message is JSON text; as a JSON string it is also a JavaScript string literal.
  view_->run_script("window.__ombrixReceive && window.__ombrixReceive(" + dump_json(Json(message)) + ")");
}

void PageChannel::write(OutMessage message) {
  if (!view_) return;
  if (wire_) return view_->send_wire(message.text, message.id, std::move(message.parts));
  for (std::size_t i = 0; i < message.parts.size(); ++i)
    waiting_["part/" + std::to_string(message.id) + "/" + std::to_string(i)] = std::move(message.parts[i]);
  if (message.text.size() > kScriptTextLimit) {
    std::string key = "box/" + std::to_string(++next_box_);
    waiting_[key] = std::move(message.text);
    run("{\"t\":\"box\",\"n\":" + std::to_string(next_box_) + "}");
    return;
  }
  run(message.text);
}

void PageChannel::drop(const std::string& reason) {
  std::fprintf(stderr, "ombrix: resetting the page's channel: %s\n", reason.c_str());
  std::fflush(stderr);
  waiting_.clear();
  // The page rejects its pending calls and subscribes again, on a new channel.
  if (view_ && wire_) view_->send_wire("{\"t\":\"reset\"}", 0, {});
  else if (view_) run("{\"t\":\"reset\"}");
  if (on_drop_) on_drop_();
}

std::optional<OutPart> PageChannel::take(const std::string& key) {
  auto it = waiting_.find(key);
  if (it == waiting_.end()) return std::nullopt;
  OutPart out = std::move(it->second);
  waiting_.erase(it);
  return out;
}

void PageChannel::close() {
  view_ = nullptr;
  waiting_.clear();
}

}  // namespace ombrix::shell::gtk
