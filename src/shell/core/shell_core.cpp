/*
 * Routes what a page sends to the back end and brings the answers back to the page that asked.
 * Text messages are parsed, joined with the binary texts that came ahead of them, and then go to
 * the dispatcher, the shell operation table or the event queue. Texts wait in held_, keyed by
 * link, from their arrival until the next text message on that link claims or discards them.
 * Answers are encoded on the thread that produces them and posted to the main thread, which sends
 * them if the page still exists.
 */
#include "shell/core/shell_core.h"

#include <algorithm>
#include <atomic>

#include "rpc/panic.h"
#include "shell/core/main_thread.h"
#include "shell/core/operation_table.h"

namespace ombrix::shell {

namespace {

// A shell operation's answer: once, on the main thread, to the page that asked.
Reply reply_for(const std::shared_ptr<PageLink>& link, CallId id, std::size_t max_bytes) {
  // A weak pointer lets the page go away while an operation is still running; its late answer is
  // then dropped.
  std::weak_ptr<PageLink> weak = link;
  // Copies of the returned callable share this flag, so the first answer through any of them wins
  // and later ones are ignored.
  auto done = std::make_shared<std::atomic<bool>>(false);
  return [weak, id, done, max_bytes](Result<Json> result) {
    if (done->exchange(true)) return;
    rpc::Reply reply = result ? rpc::Reply(std::move(result).value()) : rpc::Reply(rpc::ErrorText{result.message()});
    auto message = std::make_shared<OutMessage>(bounded_answer(id, encode_reply(id, std::move(reply)), max_bytes));
    run_on_main([weak, message] {
      if (auto target = weak.lock()) target->send(std::move(*message));
    });
  };
}

}  // namespace

// The byte limit works in both directions: on incoming messages with their texts, and on outgoing
// answers with their parts.
ShellCore::ShellCore(const AppRecord& app, rpc::Dispatcher& dispatcher, EventQueue& events,
                     std::size_t max_message_bytes)
    : app_(app), dispatcher_(dispatcher), events_(events), max_message_bytes_(max_message_bytes) {}

// May be null: handle_shell then refuses operations that need a window, and request_close has
// nothing to destroy.
void ShellCore::set_operations(ShellOperations* operations) { operations_ = operations; }

void ShellCore::page_connected(const std::shared_ptr<PageLink>& link) {
  if (!link) return;
  // The id is set before the link is attached; handle_call stamps it on requests, and
  // page_disconnected gives the same id to the dispatcher.
  link->page_id_ = ++next_page_id_;
  events_.attach(link);
}

void ShellCore::page_disconnected(const PageLink* link) {
  if (!link) return;
  // held_ matches links by address, so leftovers must go now, or a later link at the same address
  // would inherit them.
  drop_parts(link);
  events_.detach(link);
  dispatcher_.caller_gone(link->page_id());
}

rpc::Answer ShellCore::answer_for(const std::shared_ptr<PageLink>& link, CallId id) const {
  std::weak_ptr<PageLink> weak = link;
  return rpc::Answer([weak, id, max_bytes = max_message_bytes_](rpc::Reply reply) {
    // Written for the page on the thread that answers (a pool thread for most large
    // answers); the page itself is only ever written to from the main thread.
    auto message = std::make_shared<OutMessage>(bounded_answer(id, encode_reply(id, std::move(reply)), max_bytes));
    run_on_main([weak, message] {
      if (auto target = weak.lock()) target->send(std::move(*message));
    });
  });
}

void ShellCore::drop_parts(const PageLink* link) {
  std::erase_if(held_, [&](const HeldParts& h) { return h.link == link; });
}

// Empties the link's entry whether or not it matches. On a match, `bytes` is the full size
// received, which can be non-zero with no texts left when receive_part went over the limit.
std::vector<std::string> ShellCore::take_parts(PageLink& link, std::optional<CallId> id, std::size_t& bytes) {
  bytes = 0;
  auto it = std::find_if(held_.begin(), held_.end(), [&](const HeldParts& h) { return h.link == &link; });
  if (it == held_.end()) return {};
  HeldParts held = std::move(*it);
  held_.erase(it);
  // Texts must be followed directly by their call: a message without an id, such as an ack or a
  // listen, also discards them and reports a fault.
  if (id && held.id == *id) {
    bytes = held.bytes;
    return std::move(held.texts);
  }
  link.send_text(encode_fault(malformed(std::to_string(held.texts.size()) + " text parts for call " +
                                        std::to_string(held.id) + " were not followed by that call")));
  return {};
}

void ShellCore::receive(const std::shared_ptr<PageLink>& from, std::string_view text) {
  if (!from) return;
  contain([&] {
    PageMessage message = parse_page_message(text, max_message_bytes_);
    std::optional<CallId> id;
    if (auto* c = std::get_if<CallMessage>(&message)) id = c->id;
    if (auto* o = std::get_if<ShellMessage>(&message)) id = o->id;
    // An unreadable call that still has an id claims its texts too, so the page gets the rejection
    // without a second fault about them.
    if (auto* e = std::get_if<ProtocolError>(&message)) id = e->id;
    std::size_t part_bytes = 0;
    std::vector<std::string> texts = take_parts(*from, id, part_bytes);
    // With a limit of 1000 bytes, a 300-byte call with 800 bytes of texts adds up to 1100 and is
    // refused, though each fits alone.
    if (id && text.size() + part_bytes > max_message_bytes_ && !std::holds_alternative<ProtocolError>(message)) {
      // The texts beside a message count towards its size.
      message = ProtocolError{id, "message too large: " + std::to_string(text.size() + part_bytes) +
                                      " bytes (the limit is " + std::to_string(max_message_bytes_) + " bytes)"};
    }
    std::visit(
        [&](auto&& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, CallMessage>) {
            handle_call(from, std::move(m), std::move(texts));
          } else if constexpr (std::is_same_v<M, ShellMessage>) {
            handle_shell(from, std::move(m), std::move(texts));
          } else if constexpr (std::is_same_v<M, ListenMessage>) {
            if (m.subscribe)
              events_.subscribe(from.get(), m.event);
            else
              events_.unsubscribe(from.get(), m.event);
          } else if constexpr (std::is_same_v<M, AckMessage>) {
            from->acknowledge(m.received);
          } else {
            from->send_text(m.id ? encode_err(*m.id, m.text) : encode_fault(m.text));
          }
        },
        std::move(message));
  });
}

void ShellCore::receive_binary(const std::shared_ptr<PageLink>& from, std::string_view message) {
  if (!from) return;
  auto id = binary_message_id(message);
  if (!id) {
    from->send_text(encode_fault(malformed("a binary message starts with the 4-byte id of its call")));
    return;
  }
  receive_part(from, *id, std::string(message.substr(4)));
}

void ShellCore::receive_part(const std::shared_ptr<PageLink>& from, CallId call, std::string text) {
  if (!from) return;
  contain([&] {
    auto it = std::find_if(held_.begin(), held_.end(), [&](const HeldParts& h) { return h.link == from.get(); });
    // A link collects texts for one call at a time; a text for another id discards the earlier
    // group and starts a new one.
    if (it != held_.end() && it->id != call) {
      from->send_text(encode_fault(malformed(std::to_string(it->texts.size()) + " text parts for call " +
                                             std::to_string(it->id) + " were not followed by that call")));
      held_.erase(it);
      it = held_.end();
    }
    if (it == held_.end()) {
      held_.push_back(HeldParts{from.get(), call, {}, 0});
      it = held_.end() - 1;
    }
    // The sum keeps growing past the limit: at 1000 bytes, texts of 600 and 500 leave 1100 counted
    // and nothing stored, which makes receive refuse the call.
    it->bytes += text.size();
    if (it->bytes > max_message_bytes_) {
      // Counted, not kept: the call is refused for its size when it comes.
      it->texts.clear();
      it->texts.shrink_to_fit();
      return;
    }
    it->texts.push_back(std::move(text));
  });
}

void ShellCore::handle_call(const std::shared_ptr<PageLink>& from, CallMessage call, std::vector<std::string> texts) {
  rpc::Answer answer = answer_for(from, call.id);
  // Texts that arrive without declared places also go to place_parts instead of being passed over.
  if (!call.parts.empty() || !texts.empty()) {
    if (auto placed = place_parts(call.cmd, call.args, call.parts, texts); !placed) {
      answer.send(rpc::ErrorText{placed.message()});
      return;
    }
  }
  // Copied before the command name is moved into the request, because the not-found answer needs
  // it.
  std::string name = call.cmd;
  rpc::Request request{std::move(call.cmd), rpc::Payload(std::move(call.args)), answer, from->page_id()};
  if (!dispatcher_.dispatch_command(std::move(request)))
    answer.send(rpc::ErrorText{rpc::Dispatcher::not_found_text(name)});
}

void ShellCore::handle_shell(const std::shared_ptr<PageLink>& from, ShellMessage message,
                             std::vector<std::string> texts) {
  Reply reply = reply_for(from, message.id, max_message_bytes_);
  if (!message.parts.empty() || !texts.empty()) {
    if (auto placed = place_parts(message.op, message.args, message.parts, texts); !placed) {
      reply(placed.error());
      return;
    }
  }
  // The table is the page API: an operation without a row is refused before anything runs.
  const OperationSpec* spec = shell_operation_table().find(message.op);
  if (!spec) {
    // Taking error() relies on check_shell_operation failing for a name the table lacks.
    reply(check_shell_operation(message.op).error());
    return;
  }
  if (spec->needs_window == NeedsWindow::kYes && !operations_) {
    reply(make_error("shell operation " + message.op + " is not available without a window"));
    return;
  }
  OperationContext context{app_, operations_, [this] { request_close(); }};
  rpc::Payload payload(std::move(message.args));
  try {
    spec->run(context, payload, reply);
  } catch (...) {
    // Same containment as the dispatcher's: the panic is logged, the page gets its text.
    rpc::PanicInfo info = rpc::panic_from_current_exception();
    // If the operation answered before it threw, the flag in reply_for drops this second answer.
    reply(make_error("shell operation " + message.op + " failed" +
                     (info.message.empty() ? std::string() : ": " + info.message)));
  }
}

// A page that listens for the close event decides what happens next; with no listener the window
// is destroyed at once.
void ShellCore::request_close() {
  if (events_.subscribed(kCloseRequestedEvent)) {
    events_.emit(kCloseRequestedEvent, nullptr);
  } else if (operations_) {
    operations_->destroy();
  }
}

}  // namespace ombrix::shell
