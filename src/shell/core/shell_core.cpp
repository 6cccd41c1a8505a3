#include "shell/core/shell_core.h"

#include <atomic>

#include "app/app_context.h"
#include "platform/folders.h"
#include "platform/system_name.h"
#include "rpc/args.h"
#include "rpc/panic.h"
#include "shell/core/main_thread.h"
#include "shell/core/page_api.h"

namespace ombrix::shell {

Status read_record(const Json& value, DialogFilter& filter) {
  if (auto s = rpc::read_member(value, "name", filter.name); !s) return s;
  return rpc::read_member(value, "extensions", filter.extensions);
}

namespace {

struct TitleArgs {
  std::string title;
};
struct ThemeArgs {
  std::optional<std::string> theme;
};
struct UrlArgs {
  std::string url;
};
struct PathArgs {
  std::string path;
};
struct TextArgs {
  std::string text;
};
struct OpenArgs {
  std::optional<bool> multiple;
  std::optional<bool> directory;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::optional<std::vector<DialogFilter>> filters;
};
struct SaveArgs {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::optional<std::vector<DialogFilter>> filters;
};
struct MessageArgs {
  std::string message;
  std::optional<std::string> title;
  std::optional<std::string> kind;
  std::optional<bool> ok_cancel;
};

void send_reply(PageLink& link, CallId id, rpc::Reply reply) {
  std::visit(
      [&](auto&& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Json>) {
          link.send_text(encode_ok(id, r));
        } else if constexpr (std::is_same_v<R, rpc::RawJson>) {
          link.send_text(encode_ok_raw(id, r.text));
        } else if constexpr (std::is_same_v<R, rpc::ErrorText>) {
          link.send_text(encode_err(id, r.text));
        } else {
          link.send_bytes(id, std::move(r));
        }
      },
      std::move(reply));
}

// A shell operation's answer: once, on the main thread, to the page that asked.
Reply reply_for(const std::shared_ptr<PageLink>& link, CallId id) {
  std::weak_ptr<PageLink> weak = link;
  auto done = std::make_shared<std::atomic<bool>>(false);
  return [weak, id, done](Result<Json> result) {
    if (done->exchange(true)) return;
    run_on_main([weak, id, result = std::move(result)] {
      auto target = weak.lock();
      if (!target) return;
      target->send_text(result ? encode_ok(id, result.value()) : encode_err(id, result.message()));
    });
  };
}

template <class A>
std::optional<A> decode(const ShellMessage& message, const std::vector<rpc::Field<A>>& fields, const Reply& reply) {
  auto args = rpc::decode_args<A>(message.op, rpc::Payload(message.args), fields);
  if (!args) {
    reply(make_error(args.message()));
    return std::nullopt;
  }
  return std::move(args).value();
}

std::vector<DialogFilter> filters_of(std::optional<std::vector<DialogFilter>> filters) {
  return filters ? std::move(*filters) : std::vector<DialogFilter>{};
}

}  // namespace

ShellCore::ShellCore(const app::AppContext& app, rpc::Dispatcher& dispatcher, EventQueue& events,
                     std::size_t max_message_bytes)
    : app_(app), dispatcher_(dispatcher), events_(events), max_message_bytes_(max_message_bytes) {}

void ShellCore::set_operations(ShellOperations* operations) { operations_ = operations; }

void ShellCore::page_connected(const std::shared_ptr<PageLink>& link) { events_.attach(link); }

void ShellCore::page_disconnected(const PageLink* link) { events_.detach(link); }

rpc::Answer ShellCore::answer_for(const std::shared_ptr<PageLink>& link, CallId id) {
  std::weak_ptr<PageLink> weak = link;
  return rpc::Answer([weak, id](rpc::Reply reply) {
    // Pool threads answer too; the page is only ever written to from the main thread.
    run_on_main([weak, id, reply = std::move(reply)]() mutable {
      if (auto target = weak.lock()) send_reply(*target, id, std::move(reply));
    });
  });
}

void ShellCore::receive(const std::shared_ptr<PageLink>& from, std::string_view text) {
  if (!from) return;
  contain([&] {
    PageMessage message = parse_page_message(text, max_message_bytes_);
    std::visit(
        [&](auto&& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, CallMessage>) {
            handle_call(from, std::move(m));
          } else if constexpr (std::is_same_v<M, ShellMessage>) {
            handle_shell(from, std::move(m));
          } else if constexpr (std::is_same_v<M, ListenMessage>) {
            if (m.subscribe)
              events_.subscribe(from.get(), m.event);
            else
              events_.unsubscribe(from.get(), m.event);
          } else {
            from->send_text(m.id ? encode_err(*m.id, m.text) : encode_fault(m.text));
          }
        },
        std::move(message));
  });
}

void ShellCore::receive_binary(const std::shared_ptr<PageLink>& from) {
  if (from) from->send_text(encode_fault("malformed message: binary messages are not part of the protocol"));
}

void ShellCore::handle_call(const std::shared_ptr<PageLink>& from, CallMessage call) {
  rpc::Answer answer = answer_for(from, call.id);
  std::string name = call.cmd;
  rpc::Request request{std::move(call.cmd), rpc::Payload(std::move(call.args)), answer};
  if (!dispatcher_.dispatch_command(std::move(request)))
    answer.send(rpc::ErrorText{rpc::Dispatcher::not_found_text(name)});
}

void ShellCore::handle_shell(const std::shared_ptr<PageLink>& from, ShellMessage message) {
  Reply reply = reply_for(from, message.id);
  if (auto allowed = check_shell_operation(app_, message.op); !allowed) {
    reply(make_error(allowed.message()));
    return;
  }
  try {
    run_operation(message, reply);
  } catch (...) {
    // Same containment as the dispatcher's: the panic is logged, the page gets its text.
    rpc::PanicInfo info = rpc::panic_from_current_exception();
    reply(make_error("shell operation " + message.op + " failed" +
                     (info.message.empty() ? std::string() : ": " + info.message)));
  }
}

void ShellCore::request_close() {
  if (events_.subscribed(kCloseRequestedEvent)) {
    events_.emit(kCloseRequestedEvent, nullptr);
  } else if (operations_) {
    operations_->destroy();
  }
}

void ShellCore::run_operation(const ShellMessage& message, Reply reply) {
  using rpc::field;
  const std::string& op = message.op;
  const Json done = nullptr;

  if (op == "app.getVersion") return reply(Json(app_.version));
  if (op == "app.getName") return reply(Json(app_.product_name));
  if (op == "path.homeDir") return reply(Json(platform::home_folder().string()));

  ShellOperations* ops = operations_;
  if (!ops) return reply(make_error("shell operation " + op + " is not available without a window"));

  if (op == "window.setTitle") {
    auto a = decode<TitleArgs>(message, {field("title", &TitleArgs::title)}, reply);
    if (!a) return;
    ops->set_title(a->title);
    return reply(done);
  }
  if (op == "window.minimize") return ops->minimize(), reply(done);
  if (op == "window.maximize") return ops->maximize(), reply(done);
  if (op == "window.unmaximize") return ops->unmaximize(), reply(done);
  if (op == "window.toggleMaximize") return ops->toggle_maximize(), reply(done);
  if (op == "window.isMaximized") return reply(Json(ops->is_maximized()));
  if (op == "window.startDragging") return ops->start_dragging(), reply(done);
  if (op == "window.close") {
    reply(done);
    return request_close();
  }
  if (op == "window.destroy") {
    reply(done);
    return ops->destroy();
  }
  if (op == "window.setTheme") {
    auto a = decode<ThemeArgs>(message, {field("theme", &ThemeArgs::theme)}, reply);
    if (!a) return;
    std::optional<Theme> theme;
    if (a->theme == "light") {
      theme = Theme::Light;
    } else if (a->theme == "dark") {
      theme = Theme::Dark;
    } else if (a->theme) {
      return reply(make_error(rpc::args_error(op, "theme", "unknown theme " + dump_json(Json(*a->theme)) +
                                                               ", expected \"light\", \"dark\" or null")));
    }
    ops->set_theme(theme);
    return reply(done);
  }

  if (op == "dialog.open") {
    auto a = decode<OpenArgs>(message,
                              {field("multiple", &OpenArgs::multiple), field("directory", &OpenArgs::directory),
                               field("title", &OpenArgs::title), field("defaultPath", &OpenArgs::default_path),
                               field("filters", &OpenArgs::filters)},
                              reply);
    if (!a) return;
    OpenDialogOptions options{a->multiple.value_or(false), a->directory.value_or(false), a->title,
                              a->default_path, filters_of(std::move(a->filters))};
    return ops->open_dialog(std::move(options), reply);
  }
  if (op == "dialog.save") {
    auto a = decode<SaveArgs>(message,
                              {field("title", &SaveArgs::title), field("defaultPath", &SaveArgs::default_path),
                               field("filters", &SaveArgs::filters)},
                              reply);
    if (!a) return;
    return ops->save_dialog(SaveDialogOptions{a->title, a->default_path, filters_of(std::move(a->filters))}, reply);
  }
  if (op == "dialog.message") {
    auto a = decode<MessageArgs>(message,
                                 {field("message", &MessageArgs::message), field("title", &MessageArgs::title),
                                  field("kind", &MessageArgs::kind), field("okCancel", &MessageArgs::ok_cancel)},
                                 reply);
    if (!a) return;
    MessageKind kind = MessageKind::Info;
    if (a->kind == "warning") {
      kind = MessageKind::Warning;
    } else if (a->kind == "error") {
      kind = MessageKind::Error;
    } else if (a->kind && *a->kind != "info") {
      return reply(make_error(rpc::args_error(op, "kind", "unknown kind " + dump_json(Json(*a->kind)) +
                                                              ", expected \"info\", \"warning\" or \"error\"")));
    }
    return ops->message_dialog(MessageDialogOptions{a->message, a->title, kind, a->ok_cancel.value_or(false)}, reply);
  }

  if (op == "clipboard.readText") return ops->read_clipboard_text(reply);
  if (op == "clipboard.writeText") {
    auto a = decode<TextArgs>(message, {field("text", &TextArgs::text)}, reply);
    if (!a) return;
    return ops->write_clipboard_text(std::move(a->text), reply);
  }

  if (op == "opener.openUrl") {
    auto a = decode<UrlArgs>(message, {field("url", &UrlArgs::url)}, reply);
    if (!a) return;
    if (auto allowed = check_open_url(app_, a->url); !allowed) return reply(make_error(allowed.message()));
    auto opened = ops->open_url(a->url);
    return reply(opened ? Result<Json>(done) : Result<Json>(opened.error()));
  }
  if (op == "opener.revealItemInDir") {
    auto a = decode<PathArgs>(message, {field("path", &PathArgs::path)}, reply);
    if (!a) return;
    auto revealed = ops->reveal_item_in_dir(a->path);
    return reply(revealed ? Result<Json>(done) : Result<Json>(revealed.error()));
  }

  if (op == "app.info") {
    RuntimeNames names = ops->runtime_names();
    platform::Folders folders = platform::folders_from_environment();
    return reply(Json{{"shell", names.shell},
                      {"engine", names.engine},
                      {"system", platform::system_name()},
                      {"logDir", folders.local.empty() ? Json(nullptr) : Json(folders.logs().string())}});
  }

  if (op == "updater.check") return ops->check_update(reply);
  if (op == "updater.download") return ops->download_update(reply);
  if (op == "updater.install") return ops->install_update(reply);

  reply(make_error("shell operation " + op + " is not available"));
}

}  // namespace ombrix::shell
