/*
 * Serves test requests from standard input by calling functions that its creator supplied. A GLib
 * watch leads to on_input(), which reads a line and passes it to handle(); there the key present
 * in the object picks the action, and report() prints the outcome. An eval answers when its
 * callback runs, the other requests before handle() returns.
 */
#include "shell/gtk/test_hooks.h"

#include <cstdio>

#include "shell/core/protocol.h"

namespace ombrix::shell::gtk {

TestHooks::TestHooks(Actions actions) : actions_(std::move(actions)) {
  channel_ = g_io_channel_unix_new(0);
  g_io_channel_set_encoding(channel_, nullptr, nullptr);
  watch_ = g_io_add_watch(channel_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, this);
}

TestHooks::~TestHooks() {
  if (watch_) g_source_remove(watch_);
  if (channel_) g_io_channel_unref(channel_);
}

void TestHooks::report(const Json& value) {
  std::string line = "OMBRIX_TEST " + dump_json(value) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

gboolean TestHooks::on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  auto* self = static_cast<TestHooks*>(data);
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
    // A line that is not complete yet keeps the watch; end of file or an error falls through and
    // ends it.
    if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  }
  // The test closed its end: no more input.
  self->watch_ = 0;
  return G_SOURCE_REMOVE;
}

void TestHooks::handle(const std::string& line) {
  Json request = Json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    report({{"ok", false}, {"error", "unreadable test request"}});
    return;
  }
  Json id = request.value("id", Json(nullptr));
  // The first matching key wins: a request with a valid eval and a valid drop runs just the eval.
  if (request.contains("eval") && request["eval"].is_string()) {
    actions_.eval(request["eval"].get<std::string>(), [id](Result<Json> result) {
      if (result)
        report({{"id", id}, {"ok", true}, {"value", result.value()}});
      else
        report({{"id", id}, {"ok", false}, {"error", result.message()}});
    });
  } else if (request.contains("drop") && request["drop"].is_array()) {
    std::vector<std::string> paths;
    // Entries that are not strings are left out: ["/a", 5, "/b"] drops two paths.
    for (const auto& p : request["drop"])
      if (p.is_string()) paths.push_back(p.get<std::string>());
    actions_.drop(std::move(paths), request.value("x", 0), request.value("y", 0));
    report({{"id", id}, {"ok", true}});
  } else if (request.contains("close")) {
    // Answered first, because closing may tear the window down before anything more is printed.
    report({{"id", id}, {"ok", true}});
    actions_.close();
  } else if (request.contains("state")) {
    report({{"id", id}, {"ok", true}, {"value", actions_.state()}});
  } else {
    report({{"id", id}, {"ok", false}, {"error", "unknown test request"}});
  }
}

}  // namespace ombrix::shell::gtk
