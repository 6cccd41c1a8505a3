// The application as the shell sees it: everything about it that is fixed when the program
// is built (identity, the window record of "main", the page's content security policy, the
// opener's address patterns, the updater's settings and the embedded interface assets).
// The application layer fills it once at start-up (app/app_context.h); read-only afterwards.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update/updater.h"

namespace ombrix::shell {

struct WindowRecord {
  std::string label;
  std::string title;
  std::string url;  // the page, relative to the application's own origin
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool center = false;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool focus = true;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = true;
  bool incognito = false;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
};

// One file of the interface's build output, compiled into the program Brotli-compressed.
struct EmbeddedAsset {
  std::string_view path;          // "/index.html", "/ombrix.svg", "/assets/..."
  std::string_view content_type;  // by the file's kind
  std::string_view compressed;    // Brotli (RFC 7932)
  std::size_t size;               // decompressed size
};

struct AppRecord {
  std::string product_name;  // "Ombrix"
  std::string version;       // "1.0.1"
  std::string identifier;    // "com.ombrix.app"
  std::string short_name;    // "ombrix"
  std::string description;

  WindowRecord main_window;

  // The stored policy; the served header adds the script hashes (asset_server.h).
  std::string content_security_policy;
  // Documents served with a policy of their own in place of the page's, sent as written:
  // the sandboxed frame that runs user scripts must not inherit the page's rights.
  std::vector<std::pair<std::string, std::string>> own_policies;  // path, policy
  // The addresses the opener may open ("mailto:*", "tel:*", "http://*", "https://*").
  std::vector<std::string> opener_patterns;

  update::UpdaterSettings updater;

  // Sorted by path.
  std::span<const EmbeddedAsset> assets;
  // One "sha256-<base64>" source per JavaScript asset, sorted.
  std::span<const std::string_view> script_hashes;
};

// The shell's command channel: its own scheme (the native window's page origin) and the
// loopback WebSocket origin of the browser front end.
inline constexpr const char* kChannelScheme = "ombrix:";
inline constexpr const char* kChannelOrigin = "ws://127.0.0.1:*";

}  // namespace ombrix::shell
