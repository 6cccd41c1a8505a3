/*
 * Reads test requests line by line from standard input on the GLib main loop and prints the
 * answers as tagged JSON lines. on_input() takes one line per wake-up and gives it to handle(),
 * which runs the named hook; the hook's result comes back through report().
 */
#include "shell/gtk/test_channel.h"

#include <cstdio>

#include "shell/core/protocol.h"

namespace ombrix::shell::gtk {

TestChannel::TestChannel(TestHooks& hooks) : hooks_(hooks) {
  channel_ = g_io_channel_unix_new(0);
  // No encoding means raw bytes; with the default, GLib checks the input as UTF-8 and fails on a
  // bad line.
  g_io_channel_set_encoding(channel_, nullptr, nullptr);
  watch_ = g_io_add_watch(channel_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, this);
}

TestChannel::~TestChannel() {
  if (watch_) g_source_remove(watch_);
  if (channel_) g_io_channel_unref(channel_);
}

void TestChannel::report(const Json& value) {
  std::string line = "OMBRIX_TEST " + dump_json(value) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

gboolean TestChannel::on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  auto* self = static_cast<TestChannel*>(data);
  if (condition & G_IO_IN) {
    gchar* line = nullptr;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && line) {
      std::string text(line, length);
      g_free(line);
      self->handle(text);
      return G_SOURCE_CONTINUE;
    }
    g_free(line);
    if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  }
  // The test closed its end: no more input.
  self->watch_ = 0;
  // This return value destroys the source, so watch_ is zeroed first and the destructor does not
  // remove it a second time.
  return G_SOURCE_REMOVE;
}

void TestChannel::handle(const std::string& line) {
  Json request = Json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object() || !request.contains("hook") || !request["hook"].is_string()) {
    report({{"ok", false}, {"error", "unreadable test request"}});
    return;
  }
  Json id = request.value("id", Json(nullptr));
  const Json body = request.contains("body") ? request["body"] : Json::object();
  // The id is copied into the callback, so an answer may come after handle() has returned and
  // still name its request.
  hooks_.run(request["hook"].get<std::string>(), body, [id](Result<Json> result) {
    if (result)
      report({{"id", id}, {"ok", true}, {"value", result.value()}});
    else
      report({{"id", id}, {"ok", false}, {"error", result.message()}});
  });
}

}  // namespace ombrix::shell::gtk
