/*
 * Keeps each dialog's request and reply under a number until a fitting answer arrives. ask()
 * stores the entry and then announces it to the pages. answer() checks the value against the
 * stored request, removes the entry, tells the pages and then calls the reply.
 */
#include "shell/core/page_dialogs.h"

#include <string_view>
#include <utility>

namespace ombrix::shell {
namespace {

Status check_path(const Json& value) {
  if (!value.is_string()) return make_error("a chosen path must be a string");
  const auto& path = value.get_ref<const std::string&>();
  if (path.empty() || path.front() != '/') return make_error("\"" + path + "\" is not an absolute path");
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return make_error("a chosen path cannot hold control characters");
  }
  return {};
}

Status check_answer(const Json& request, const Json& answer) {
  const std::string kind = request.value("kind", "");
  if (kind == "message") {
    if (!answer.is_boolean()) return make_error("a message dialog answers true or false");
    return {};
  }
  if (answer.is_null()) return {};
  // A list sent to a dialog without "multiple" falls through to check_path, which refuses it as
  // not a string.
  if (kind == "open" && request.value("multiple", false) && answer.is_array()) {
    if (answer.empty()) return make_error("an open dialog answers at least one path, or null");
    for (const auto& path : answer) {
      if (auto ok = check_path(path); !ok) return ok;
    }
    return {};
  }
  return check_path(answer);
}

}  // namespace

void PageDialogs::ask(Json request, Reply reply) {
  std::uint64_t id = next_id_++;
  Json event = request;
  event["id"] = id;
  // Stored before the event goes out, so an answer given while it is being delivered finds its
  // dialog.
  waiting_.emplace(id, Waiting{std::move(request), std::move(reply)});
  events_.emit(kDialogRequestedEvent, std::move(event));
}

Status PageDialogs::answer(std::uint64_t id, const Json& answer) {
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return make_error("no dialog " + std::to_string(id) + " is waiting for an answer");
  if (auto ok = check_answer(it->second.request, answer); !ok) return ok;
  // Moved out before the entry is erased, and called last, so code run by the reply finds the
  // dialog already settled.
  Reply reply = std::move(it->second.reply);
  waiting_.erase(it);
  events_.emit(kDialogSettledEvent, Json{{"id", id}});
  reply(answer);
  return {};
}

}  // namespace ombrix::shell
