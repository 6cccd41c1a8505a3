// The front-end-neutral heart of the shell: reads the page's wire messages, hands calls to
// the dispatcher in arrival order on the main thread, answers them through the page link
// they came from (answers of pool threads are carried to the main thread first), runs shell
// operations through their table (operation_table.h), and keeps the page's event
// subscriptions.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rpc/command.h"
#include "rpc/dispatcher.h"
#include "shell/core/app_record.h"
#include "shell/core/event_queue.h"
#include "shell/core/page_link.h"
#include "shell/core/protocol.h"
#include "shell/core/shell_operations.h"

namespace ombrix::shell {

// Shell-level events the page may listen to (besides the back end's own events).
inline constexpr const char* kCloseRequestedEvent = "close-requested";
inline constexpr const char* kWindowResizedEvent = "window-resized";  // {"width","height"}
inline constexpr const char* kDragDropEvent = "drag-drop";  // {"type":"drop","paths",[..],"position":{x,y}}

class ShellCore {
 public:
  ShellCore(const AppRecord& app, rpc::Dispatcher& dispatcher, EventQueue& events,
            std::size_t max_message_bytes = kDefaultMaxMessageBytes);
  ShellCore(const ShellCore&) = delete;
  ShellCore& operator=(const ShellCore&) = delete;

  // The front end's operations; set once before the first page connects.
  void set_operations(ShellOperations* operations);

  // A page connected through `link`, or went away. What it left behind (texts it sent
  // for a call that never came, held rests of files it read) is freed when it goes.
  void page_connected(const std::shared_ptr<PageLink>& link);
  void page_disconnected(const PageLink* link);

  // One text message from the page behind `from`. Main thread. Never throws.
  void receive(const std::shared_ptr<PageLink>& from, std::string_view text);

  // One binary message from the page: the 4-byte little-endian id of the call it belongs
  // to, then a text of that call as UTF-8 (see protocol.h). Main thread. Never throws.
  void receive_binary(const std::shared_ptr<PageLink>& from, std::string_view message);
  // The same, for a front end that carries the id apart: the text is taken, not copied.
  void receive_part(const std::shared_ptr<PageLink>& from, CallId call, std::string text);

  // The user, the window manager or the page asked to close the window: when the page
  // listens to "close-requested" it gets that event (its close guard decides and calls
  // destroy), otherwise the window is destroyed at once.
  void request_close();

  EventQueue& events() { return events_; }
  const AppRecord& app() const { return app_; }

  // An answer handle that sends the reply of call `id` to `link` on the main thread; an
  // answer larger than a message may be becomes an error answer of the call.
  rpc::Answer answer_for(const std::shared_ptr<PageLink>& link, CallId id) const;

 private:
  // The texts a page sent ahead of the call that uses them.
  struct HeldParts {
    const PageLink* link = nullptr;
    CallId id = 0;
    std::vector<std::string> texts;
    std::size_t bytes = 0;  // what arrived, also when it was too much to keep
  };

  void handle_call(const std::shared_ptr<PageLink>& from, CallMessage call, std::vector<std::string> texts);
  void handle_shell(const std::shared_ptr<PageLink>& from, ShellMessage message, std::vector<std::string> texts);
  // The texts held for `link`, when they belong to call `id`; a fault for texts of another.
  std::vector<std::string> take_parts(PageLink& link, std::optional<CallId> id, std::size_t& bytes);
  void drop_parts(const PageLink* link);

  const AppRecord& app_;
  rpc::Dispatcher& dispatcher_;
  EventQueue& events_;
  std::size_t max_message_bytes_;
  ShellOperations* operations_ = nullptr;
  std::vector<HeldParts> held_;
  std::uint64_t next_page_id_ = 0;
};

}  // namespace ombrix::shell
