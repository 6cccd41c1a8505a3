#include "app/app_context.h"

#include <algorithm>
#include <string>

#include "app/version.h"
#include "platform/folders.h"

// The update channel is configured when the program is built (the CMake settings
// OMBRIX_UPDATE_ENDPOINT and OMBRIX_UPDATE_PUBKEY): the public key belongs to whoever signs
// the releases, so no key is built in by default.
#ifndef OMBRIX_UPDATE_ENDPOINT
#define OMBRIX_UPDATE_ENDPOINT ""
#endif
#ifndef OMBRIX_UPDATE_PUBKEY
#define OMBRIX_UPDATE_PUBKEY ""
#endif

namespace ombrix::app {
namespace {

shell::WindowRecord main_window_record() {
  shell::WindowRecord w;
  w.label = "main";
  w.title = "Ombrix";
  w.url = "index.html";
  w.width = 1280;
  w.height = 820;
  w.min_width = 720;
  w.min_height = 400;
  w.center = true;
  w.decorations = false;  // the page draws its own title bar and window buttons
  w.transparent = true;
  w.shadow = true;
  w.resizable = w.maximizable = w.minimizable = w.closable = true;
  w.visible = true;
  w.focus = true;
  w.drag_drop_enabled = true;
  w.zoom_hotkeys_enabled = false;  // the interface zooms by itself
  w.incognito = false;             // the page's local storage persists between runs
  return w;
}

std::string content_security_policy() {
  const std::string channel = std::string(" ") + shell::kChannelScheme + " " + shell::kChannelOrigin;
  return "default-src 'self'" + channel +
         "; script-src 'self' 'wasm-unsafe-eval'"
         "; style-src 'self' 'unsafe-inline'"
         "; img-src 'self' data: blob:"
         "; font-src 'self' data:"
         "; worker-src 'self' blob:"
         "; connect-src 'self'" +
         channel +
         // No other page may frame this one, set its base address or receive its forms: the
         // page holds the keys to the whole back end.
         "; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
}

// The frame in which user scripts run: its inline script starts one worker per run from a
// Blob and passes the run message in and the one answer out. The frame is sandboxed by the
// page (an opaque origin: no storage, no cookies, nothing of the page's); this policy, which
// its workers inherit, leaves it no network at all, not even its own server (where the
// bridge and its answers live), and loads no script but its own inline one.
std::string script_host_policy() {
  return "default-src 'none'"
         "; script-src 'unsafe-inline'"
         "; worker-src blob:; child-src blob:"
         "; connect-src 'none'; frame-src 'none'; img-src 'none'; style-src 'none'; font-src 'none'"
         "; base-uri 'none'; form-action 'none'";
}

}  // namespace

Result<shell::AppRecord> build_app_record(std::span<const shell::EmbeddedAsset> assets,
                                          std::span<const std::string_view> script_hashes) {
  auto index = std::find_if(assets.begin(), assets.end(), [](const shell::EmbeddedAsset& a) { return a.path == "/index.html"; });
  if (index == assets.end())
    return make_error("the embedded interface has no /index.html (the web part was not built into the program)");
  auto scripts = std::count_if(assets.begin(), assets.end(),
                               [](const shell::EmbeddedAsset& a) { return a.content_type == "text/javascript"; });
  if (static_cast<std::size_t>(scripts) != script_hashes.size())
    return make_error("the embedded interface has " + std::to_string(scripts) + " scripts but " +
                      std::to_string(script_hashes.size()) + " script hashes");

  shell::AppRecord ctx;
  ctx.product_name = "Ombrix";
  ctx.version = kProgramVersion;
  ctx.identifier = platform::kAppIdentifier;
  ctx.short_name = "ombrix";
  ctx.description = "A fast editor for text, JSON and very large files";
  ctx.main_window = main_window_record();
  ctx.content_security_policy = content_security_policy();
  ctx.own_policies = {{std::string(kScriptHostPath), script_host_policy()}};
  ctx.opener_patterns = {"mailto:*", "tel:*", "http://*", "https://*"};
  if (std::string_view(OMBRIX_UPDATE_ENDPOINT).size() > 0) ctx.updater.endpoints = {OMBRIX_UPDATE_ENDPOINT};
  ctx.updater.pubkey = OMBRIX_UPDATE_PUBKEY;
  ctx.assets = assets;
  ctx.script_hashes = script_hashes;
  return ctx;
}

Result<shell::AppRecord> build_app_record() { return build_app_record(embedded_assets(), embedded_script_hashes()); }

}  // namespace ombrix::app
