// The application context: everything about the application that is fixed when the program
// is built (identity, the window record of "main", the page's content security policy, the
// page API, the opener's address patterns, the updater's settings and the embedded
// interface assets). Built once at start-up by `build_app_context`, read-only afterwards.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/asset_table.h"
#include "common/result.h"
#include "update/updater.h"

namespace ombrix::app {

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

struct AppContext {
  std::string product_name;  // "Ombrix"
  std::string version;       // "1.0.1"
  std::string identifier;    // "com.ombrix.app"
  std::string short_name;    // "ombrix"
  std::string description;

  WindowRecord main_window;

  // The stored policy; the served header adds the script hashes (assets.h).
  std::string content_security_policy;
  // The shell operations the page may call ("window.setTitle", ...), sorted.
  std::vector<std::string> page_api;
  // The addresses the opener may open ("mailto:*", "tel:*", "http://*", "https://*").
  std::vector<std::string> opener_patterns;

  update::UpdaterSettings updater;

  std::span<const EmbeddedAsset> assets;
  std::span<const std::string_view> script_hashes;

  bool page_api_allows(std::string_view op) const;
};

// The shell's command channel: its own scheme (the native window's page origin) and the
// loopback WebSocket origin of the browser front end.
inline constexpr const char* kChannelScheme = "ombrix:";
inline constexpr const char* kChannelOrigin = "ws://127.0.0.1:*";

// Fails only when the build is broken (the embedded interface lacks its page or the hash
// list does not match the scripts); the caller then ends the start.
Result<AppContext> build_app_context();

// The same from a given asset table (tests).
Result<AppContext> build_app_context(std::span<const EmbeddedAsset> assets,
                                     std::span<const std::string_view> script_hashes);

}  // namespace ombrix::app
