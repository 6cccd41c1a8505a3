// Dialogs that the page shows itself, for a front end without system dialogs (the browser
// mode). A dialog asked for is handed back to the pages as the event "dialog-requested":
//   {"id": n, "kind": "open"|"save"|"message", ...the request's own fields}
// and the page's chooser answers it with the operation `dialog.answer` {"id", "answer"}.
//
// An answer is checked against its dialog before it reaches the caller, as a system dialog
// would only ever answer: open gives null (cancelled), an absolute path, or with "multiple"
// a non-empty list of them; save gives null or an absolute path; message gives true (OK) or
// false. A path holds no NUL and no other control character. The first valid answer settles
// the dialog, and "dialog-settled" {"id"} tells every page to close its copy; an answer to a
// dialog that is not waiting is refused. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "rpc/events.h"
#include "shell/core/shell_operations.h"

namespace ombrix::shell {

inline constexpr const char* kDialogRequestedEvent = "dialog-requested";
inline constexpr const char* kDialogSettledEvent = "dialog-settled";

class PageDialogs {
 public:
  explicit PageDialogs(rpc::EventSink& events) : events_(events) {}
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;
  // What still waits when the program ends is not answered: its page is gone with it.
  ~PageDialogs() = default;

  // Shows `request` ({"kind", ...}) in the pages; `reply` gets the page's answer.
  void ask(Json request, Reply reply);

  // The page's answer to dialog `id`; refused (and the dialog left waiting) when it is not
  // an answer that dialog can give.
  Status answer(std::uint64_t id, const Json& answer);

  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiting {
    Json request;
    Reply reply;
  };
  rpc::EventSink& events_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Waiting> waiting_;
};

}  // namespace ombrix::shell
