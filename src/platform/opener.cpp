/*
 * Opens addresses through GIO and asks the file manager over D-Bus to show an item. open_url tests
 * the address against the caller's patterns before launching it. reveal_item_in_dir starts a chain
 * of callbacks: on_bus receives the session bus and sends ShowItems, on_show_items receives the
 * answer, and a failure in either falls back to opening the parent folder. A heap-allocated Reveal
 * carries the path and the callback along this chain, owned by one step at a time.
 */
#include "platform/opener.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace ombrix::platform {
namespace {

constexpr int kFileManagerTimeoutMs = 10000;

// Glob match where '*' stands for any run of characters.
bool glob(std::string_view pattern, std::string_view text) {
  // star is the place of the last '*' seen and resume the text position where its run ends for
  // now; on a mismatch the run grows by one character and matching restarts behind the star. With
  // "a*bc" on "abbc", 'c' fails against the second 'b', so p goes back to 2, t and resume become
  // 2, and the rest matches.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string take_message(GError*& error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

Status launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
    return make_error(take_message(error, "no application is set up for this address"));
  return {};
}

std::string file_uri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

struct Reveal {
  std::string path;
  std::function<void(Status)> done;

  void finish(Status status) {
    if (done) done(std::move(status));
  }

  // The file manager did not answer: the folder that holds the item is the next best thing.
  void open_parent(const std::string& why) {
    std::string parent = std::filesystem::path(path).parent_path().string();
    auto opened = launch_uri(file_uri(parent.empty() ? "/" : parent));
    if (!opened) {
      finish(make_error("the file manager cannot show " + path + ": " + why + "; opening its folder failed too: " +
                        opened.message()));
      return;
    }
    finish({});
  }
};

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    reveal->finish({});
    return;
  }
  reveal->open_parent(take_message(error, "no answer"));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    reveal->open_parent(take_message(error, "there is no session bus"));
    return;
  }
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", file_uri(reveal->path).c_str());
  // release hands the Reveal to on_show_items, which deletes it. g_variant_new uses up the
  // builder, and the pending call keeps its own reference to the bus, so the unref below does not
  // end it.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, on_show_items, reveal.release());
  g_object_unref(bus);
}

}  // namespace

bool url_matches(std::string_view pattern, std::string_view url) {
  // Schemes are case-insensitive ("HTTPS://" is "https://"); the rest compares as written.
  std::string normalized(url);
  auto colon = normalized.find(':');
  if (colon == std::string::npos) return false;
  for (std::size_t i = 0; i < colon; ++i)
    normalized[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(normalized[i])));
  return glob(pattern, normalized);
}

bool url_allowed(std::string_view url, std::span<const std::string> patterns) {
  // An empty pattern list allows nothing.
  for (const auto& p : patterns)
    if (url_matches(p, url)) return true;
  return false;
}

Status open_url(std::string_view url, std::span<const std::string> patterns) {
  if (!url_allowed(url, patterns)) return make_error("opening " + std::string(url) + " is not allowed");
  return launch_uri(std::string(url));
}

// A returned error means done will not be called; success means just that the request has started,
// and done gets the outcome.
Status reveal_item_in_dir(const std::string& path, std::function<void(Status)> done) {
  if (path.empty() || path.front() != '/') return make_error("cannot show \"" + path + "\": the path is not absolute");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return make_error("cannot show " + path + ": " + std::strerror(errno));
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Reveal{path, std::move(done)});
  return {};
}

}  // namespace ombrix::platform
