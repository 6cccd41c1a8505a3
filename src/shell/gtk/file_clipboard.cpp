#include "shell/gtk/file_clipboard.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "shell/core/main_thread.h"

namespace ombrix::shell::gtk {
namespace {

using platform::ClipboardFiles;

constexpr guint kGnomeInfo = 1;
constexpr guint kUriInfo = 2;

// What the clipboard hands out while we own it; freed when another owner takes over.
struct Offer {
  std::string gnome;
  std::string uris;
};

// One answer passed from the main thread to the waiting pool thread. Shared, because the
// main thread may answer after the waiter gave up.
template <class T>
struct Slot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;

  void set(T v) {
    std::lock_guard<std::mutex> guard(mutex);
    if (!value) value = std::move(v);
    ready.notify_all();
  }
};

const char* kBusy = "clipboard is busy: the program that holds it did not answer";

// Runs `start` on the main thread, which answers through the slot; waits at most kAnswerWait.
template <class T>
std::optional<T> on_main(std::function<void(std::shared_ptr<Slot<T>>)> start) {
  auto slot = std::make_shared<Slot<T>>();
  if (on_main_thread()) {
    start(slot);
  } else {
    post_main([start, slot] { contain([&] { start(slot); }); });
  }
  std::unique_lock<std::mutex> lock(slot->mutex);
  slot->ready.wait_for(lock, kAnswerWait, [&] { return slot->value.has_value(); });
  return slot->value;
}

GtkClipboard* desktop_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void offer_text(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
  const auto* offer = static_cast<const Offer*>(user);
  const std::string& text = info == kGnomeInfo ? offer->gnome : offer->uris;
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(text.data()),
                         static_cast<gint>(text.size()));
}

void drop_offer(GtkClipboard*, gpointer user) { delete static_cast<Offer*>(user); }

// The contents of one target, or nothing when the clipboard does not offer it.
using Contents = std::optional<std::string>;

void request_target(const char* target, std::function<void(Contents)> done) {
  auto* callback = new std::function<void(Contents)>(std::move(done));
  gtk_clipboard_request_contents(
      desktop_clipboard(), gdk_atom_intern(target, FALSE),
      [](GtkClipboard*, GtkSelectionData* data, gpointer user) {
        std::unique_ptr<std::function<void(Contents)>> done(static_cast<std::function<void(Contents)>*>(user));
        gint length = data ? gtk_selection_data_get_length(data) : -1;
        if (length < 0) {
          (*done)(std::nullopt);
          return;
        }
        const guchar* bytes = gtk_selection_data_get_data(data);
        (*done)(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
      },
      callback);
}

}  // namespace

Status GtkFileClipboard::put(const ClipboardFiles& files) {
  if (files.paths.empty()) return make_error(platform::kNoFilesText);
  auto offer = std::make_unique<Offer>(Offer{platform::encode_gnome_copied_files(files), platform::encode_uri_list(files.paths)});
  auto done = on_main<bool>([offer = std::shared_ptr<Offer>(std::move(offer))](std::shared_ptr<Slot<bool>> slot) {
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>(kGnomeCopiedFiles), 0, kGnomeInfo},
        {const_cast<gchar*>(kUriList), 0, kUriInfo},
    };
    GtkClipboard* clipboard = desktop_clipboard();
    auto* held = new Offer(*offer);
    bool ok = gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), offer_text, drop_offer, held);
    if (!ok) delete held;
    // A clipboard manager may keep the list once the program has ended.
    if (ok) gtk_clipboard_set_can_store(clipboard, targets, G_N_ELEMENTS(targets));
    slot->set(ok);
  });
  if (!done) return make_error(kBusy);
  if (!*done) return make_error("the clipboard could not be taken");
  return {};
}

Result<ClipboardFiles> GtkFileClipboard::get() {
  auto answer = on_main<ClipboardFiles>([](std::shared_ptr<Slot<ClipboardFiles>> slot) {
    request_target(kGnomeCopiedFiles, [slot](Contents gnome) {
      if (gnome) {
        if (auto files = platform::decode_gnome_copied_files(*gnome)) {
          slot->set(std::move(*files));
          return;
        }
      }
      request_target(kUriList, [slot](Contents uris) {
        ClipboardFiles files;
        if (uris) files.paths = platform::decode_uri_list(*uris);
        slot->set(std::move(files));
      });
    });
  });
  if (!answer) return make_error(kBusy);
  return std::move(*answer);
}

void GtkFileClipboard::clear() {
  // Emptied as the other systems empty it, whoever holds it: we take it with nothing on it.
  on_main<bool>([](std::shared_ptr<Slot<bool>> slot) {
    GtkClipboard* clipboard = desktop_clipboard();
    auto* empty = new Offer{};
    if (!gtk_clipboard_set_with_data(clipboard, nullptr, 0, offer_text, drop_offer, empty)) delete empty;
    gtk_clipboard_clear(clipboard);
    slot->set(true);
  });
}

}  // namespace ombrix::shell::gtk
