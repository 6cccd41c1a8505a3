/*
 * Builds the application record and compares it with literal values: identity, main window,
 * content security policy and the URL patterns that may be opened. It also checks the shell's
 * operation table by name, with names that must pass and names that must be refused. The last test
 * feeds the builder other assets and hashes to reach its two failures.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>

#include "platform/opener.h"
#include "shell/core/operation_table.h"

namespace ombrix::app {
namespace {

TEST(AppContext, IdentityAndTheMainWindowRecord) {
  auto built = build_app_record();
  ASSERT_TRUE(built) << built.message();
  const shell::AppRecord& ctx = *built;
  EXPECT_EQ(ctx.product_name, "Ombrix");
  EXPECT_EQ(ctx.version, "1.0.1");
  EXPECT_EQ(ctx.identifier, "com.ombrix.app");
  const shell::WindowRecord& w = ctx.main_window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Ombrix");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 720);
  EXPECT_EQ(w.min_height, 400);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.decorations);
  // The flags are joined, so a failure here says that one of them is off but not which.
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.visible && w.focus);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.incognito);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top);
  EXPECT_FALSE(ctx.assets.empty());
}

TEST(AppContext, ThePolicyListsItsDirectivesWithTheChannelSources) {
  auto ctx = build_app_record();
  ASSERT_TRUE(ctx);
  // The policy is compared as one string, so a change in the order or spacing of its directives
  // fails here as well.
  EXPECT_EQ(ctx->content_security_policy,
            "default-src 'self' ombrix: ws://127.0.0.1:*; script-src 'self' 'wasm-unsafe-eval'; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
            "worker-src 'self' blob:; connect-src 'self' ombrix: ws://127.0.0.1:*; "
            "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
}

TEST(AppContext, ThePageApiHoldsWhatTheInterfaceNeedsAndNothingToMoveOrHideTheWindow) {
  auto ctx = build_app_record();
  ASSERT_TRUE(ctx);
  // The page API is the shell's operation table: exactly these rows.
  EXPECT_EQ(shell::shell_operation_table().names().size(), 25u);
  // All 25 names below must pass, and the table was just found to hold 25, so a newly added
  // operation fails this test until it is listed here and the count is raised.
  for (const char* op : {"window.setTitle", "window.minimize", "window.maximize", "window.unmaximize",
                         "window.toggleMaximize", "window.isMaximized", "window.close", "window.destroy",
                         "window.startDragging", "window.setTheme", "dialog.open", "dialog.save", "dialog.message", "dialog.answer",
                         "clipboard.readText", "clipboard.writeText", "opener.openUrl", "opener.revealItemInDir",
                         "app.getVersion", "app.getName", "app.info", "path.homeDir", "updater.check", "updater.download", "updater.install"})
    EXPECT_TRUE(shell::check_shell_operation(op)) << op;
  // Names are matched exactly: the empty name and "window.setTitle " with its trailing space are
  // refused too. The message repeats the name untrimmed, so the empty one leaves two spaces in a
  // row.
  for (const char* op : {"window.show", "window.hide", "window.setFocus", "window.setPosition", "window.setSize",
                         "window.setAlwaysOnTop", "clipboard.clear", "clipboard.readImage", "opener.openPath",
                         "os.hostname", "", "window.setTitle "}) {
    auto s = shell::check_shell_operation(op);
    ASSERT_FALSE(s) << op;
    EXPECT_EQ(s.message(), std::string("shell operation ") + op + " is not allowed");
  }
  EXPECT_EQ(ctx->opener_patterns, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(AppContext, UrlPatternsMatchWholeAddresses) {
  EXPECT_TRUE(platform::url_matches("https://*", "https://a.b/c"));
  EXPECT_TRUE(platform::url_matches("https://*", "https://"));
  EXPECT_TRUE(platform::url_matches("mailto:*", "MAILTO:x@y"));
  EXPECT_FALSE(platform::url_matches("https://*", " https://a"));
  EXPECT_FALSE(platform::url_matches("http://*", "https://a"));
  EXPECT_FALSE(platform::url_matches("tel:*", "tel"));
}

TEST(AppContext, ABuildWithoutItsPageOrWithMismatchedHashesFails) {
  auto empty = build_app_record({}, {});
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.message().find("/index.html"), std::string::npos);

  // The page is present this time, so the build gets past the first error and reaches the
  // comparison of counts. The .js asset counts as one script, the page as none, and the hash list
  // is empty: 1 against 0.
  static const shell::EmbeddedAsset assets[] = {{"/assets/a.js", "text/javascript", "", 0},
                                         {"/index.html", "text/html", "", 0}};
  auto mismatched = build_app_record(assets, {});
  ASSERT_FALSE(mismatched);
  EXPECT_EQ(mismatched.message(), "the embedded interface has 1 scripts but 0 script hashes");
}

}  // namespace
}  // namespace ombrix::app
