/*
 * Checks what the app answers when its page asks for an embedded file: status, type, bytes and the
 * security policy header. The fixture builds the real app record, and its tests compare answers
 * with the files in web/dist of the source tree, so that folder must hold the same build that went
 * into the test program. Two tests do without the fixture: one builds a record from its own small
 * table with a damaged entry, the other gives markup to the parser that picks the start files. The
 * last test joins both sides, taking names from the built page and serving those files from
 * StartAssets.
 */
#include "shell/core/asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/app_context.h"
#include "shell/core/start_assets.h"

namespace ombrix::shell {
namespace {

// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty string, so
// the comparison with the served body fails instead of throwing.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The buffer is as large as the worst case needs; size goes in as its capacity and comes back as
// the bytes used, so the rest is cut off.
std::string brotli(std::string_view data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::string header(const AssetResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return {};
}

class EmbeddedAssets : public ::testing::Test {
 protected:
  // Built anew for each test, as gtest makes one fixture object per test. It has to be asserted
  // before use, since a failed build leaves no record to read.
  Result<AppRecord> ctx = app::build_app_record();
};

TEST_F(EmbeddedAssets, EveryBuiltFileIsServedByItsPathWithItsOwnBytes) {
  ASSERT_TRUE(ctx) << ctx.message();
  std::size_t checked = 0;
  for (const auto& asset : ctx->assets) {
    AssetResponse r = serve_asset(*ctx, asset.path);
    ASSERT_EQ(r.status, 200) << asset.path;
    EXPECT_EQ(r.body, read_file(std::string(OMBRIX_SOURCE_DIR) + "/web/dist" + std::string(asset.path))) << asset.path;
    ++checked;
  }
  // Keeps the test from passing on an empty table, where the loop checks nothing.
  EXPECT_GE(checked, 2u);
}

TEST_F(EmbeddedAssets, ContentTypesByKind) {
  ASSERT_TRUE(ctx);
  EXPECT_EQ(serve_asset(*ctx, "/index.html").content_type, "text/html");
  EXPECT_EQ(serve_asset(*ctx, "/ombrix.svg").content_type, "image/svg+xml");
  for (const auto& asset : ctx->assets) {
    std::string_view p = asset.path;
    std::string type = serve_asset(*ctx, p).content_type;
    if (p.ends_with(".js")) {
      EXPECT_EQ(type, "text/javascript") << p;
    } else if (p.ends_with(".css")) {
      EXPECT_EQ(type, "text/css") << p;
    } else if (p.ends_with(".wasm")) {
      EXPECT_EQ(type, "application/wasm") << p;
    }
  }
}

TEST_F(EmbeddedAssets, TheRootIsThePageAndLookupIsExact) {
  ASSERT_TRUE(ctx);
  AssetResponse root = serve_asset(*ctx, "/");
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.body, serve_asset(*ctx, "/index.html").body);
  EXPECT_NE(root.body.find("<title>Ombrix</title>"), std::string::npos);
  // Only the bare slash stands for the page. Case, a trailing space, a query or a dot segment is
  // not normalised away, and the 404 answer carries no policy.
  for (const char* path : {"/INDEX.HTML", "/index.html ", "index.html", "/index.htm", "/index.html?x=1",
                           "/assets/", "/assets/../index.html", "/missing.js", ""}) {
    AssetResponse r = serve_asset(*ctx, path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(header(r, "Content-Security-Policy").empty()) << path;
  }
}

TEST_F(EmbeddedAssets, ThePolicyHeaderCarriesOneHashPerScriptInScriptSrcOnly) {
  ASSERT_TRUE(ctx);
  std::string policy = header(serve_asset(*ctx, "/index.html"), "Content-Security-Policy");
  auto scripts = std::count_if(ctx->assets.begin(), ctx->assets.end(),
                               [](const EmbeddedAsset& a) { return a.content_type == "text/javascript"; });
  ASSERT_GT(scripts, 0);
  ASSERT_EQ(static_cast<std::size_t>(scripts), ctx->script_hashes.size());

  auto directive = [&](std::string_view name) {
    auto start = policy.find(name);
    EXPECT_NE(start, std::string::npos) << name;
    auto end = policy.find(';', start);
    return policy.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  std::string script_src = directive("script-src");
  std::string expected = "script-src 'self' 'wasm-unsafe-eval'";
  for (auto h : ctx->script_hashes) {
    // Seven characters of prefix, then a 32-byte digest, which Base64 with padding writes as 44.
    EXPECT_EQ(h.size(), 51u) << "sha256- and 44 Base64 characters";
    expected += " '" + std::string(h) + "'";
  }
  EXPECT_EQ(script_src, expected);
  EXPECT_EQ(directive("style-src"), "style-src 'self' 'unsafe-inline'");
  EXPECT_EQ(std::count(policy.begin(), policy.end(), ';'), 9) << "ten directives";
  // The first hash in the whole policy comes straight after the fixed sources of script-src, so no
  // earlier directive has one.
  EXPECT_EQ(policy.find("sha256"), policy.find("script-src") + std::string("script-src 'self' 'wasm-unsafe-eval' '").size());
}

TEST_F(EmbeddedAssets, TheScriptFrameHasItsOwnPolicyWithNoNetworkAndNoInheritedRights) {
  ASSERT_TRUE(ctx);
  AssetResponse frame = serve_asset(*ctx, app::kScriptHostPath);
  ASSERT_EQ(frame.status, 200);
  EXPECT_EQ(frame.content_type, "text/html");
  std::string policy = header(frame, "Content-Security-Policy");
  EXPECT_NE(policy, header(serve_asset(*ctx, "/index.html"), "Content-Security-Policy"));
  // Splits at the semicolons and drops leading spaces, so that whole directives are compared
  // below: an extra source after 'none' would make the entry differ and the test fail.
  auto directives = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ';');) {
      auto first = part.find_first_not_of(' ');
      if (first != std::string::npos) out.push_back(part.substr(first));
    }
    return out;
  };
  auto list = directives(policy);
  for (const char* wanted : {"default-src 'none'", "connect-src 'none'", "script-src 'unsafe-inline'", "worker-src blob:",
                             "frame-src 'none'", "base-uri 'none'", "form-action 'none'"})
    EXPECT_NE(std::find(list.begin(), list.end(), wanted), list.end()) << wanted << " in " << policy;
  // Neither the page's own origin nor the bridge's scheme, nor any script hash of the page.
  for (const char* absent : {"'self'", "ombrix:", "ws:", "sha256", "unsafe-eval"})
    EXPECT_EQ(policy.find(absent), std::string::npos) << absent << " in " << policy;
  // Every other document keeps the page's policy.
  EXPECT_EQ(header(serve_asset(*ctx, "/ombrix.svg"), "Content-Security-Policy"),
            header(serve_asset(*ctx, "/"), "Content-Security-Policy"));
}

TEST(AssetTable, ADamagedEntryIsAServerErrorNotACrash) {
  // Static storage keeps the bytes alive for as long as the record may refer to them. The 20 in
  // the table is the length of the plain text, 15 for the doctype and 5 for hello; cutting the
  // compressed form in half leaves a stream that can't be completed.
  static const std::string good = brotli("<!doctype html>hello");
  static const std::string bad = good.substr(0, good.size() / 2);
  static const EmbeddedAsset assets[] = {{"/bad.js", "text/javascript", bad, 20},
                                         {"/index.html", "text/html", good, 20}};
  static const std::string_view hashes[] = {"sha256-x"};
  auto ctx = app::build_app_record(assets, hashes);
  ASSERT_TRUE(ctx) << ctx.message();
  EXPECT_EQ(serve_asset(*ctx, "/").body, "<!doctype html>hello");
  AssetResponse r = serve_asset(*ctx, "/bad.js");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "the embedded file /bad.js is damaged");
  EXPECT_NE(header(serve_asset(*ctx, "/"), "Content-Security-Policy").find("'sha256-x'"), std::string::npos);
}

TEST(StartAssetsMarkup, NamesEachScriptAndStyleSheetOnceInOrder) {
  // The start script is left out and its data-entry taken instead. The icon and the image are
  // passed over, the second mention of the shell module is dropped, and the last address has no
  // closing quote and yields nothing. The leading dot goes, which leaves paths that serve_asset
  // can look up.
  const std::string html =
      R"(<link rel="icon" href="./ombrix.svg" />)"
      R"(<script src="./start.js" data-entry="./assets/index-A1.js"></script>)"
      R"(<link rel="modulepreload" crossorigin href="./assets/shell-B2.js">)"
      R"(<link rel="stylesheet" href="./assets/index-C3.css"><img src="./assets/logo.png">)"
      R"(<link rel="modulepreload" href="./assets/shell-B2.js"><a href="./assets/cut)";
  EXPECT_EQ(StartAssets::named_by(html),
            (std::vector<std::string>{"/assets/index-A1.js", "/assets/shell-B2.js", "/assets/index-C3.css"}));
  EXPECT_TRUE(StartAssets::named_by("").empty());
}

TEST_F(EmbeddedAssets, TheStartAssetsAreServedAheadOnceWithTheBuiltBytes) {
  ASSERT_TRUE(ctx) << ctx.message();
  const std::string dist = std::string(OMBRIX_SOURCE_DIR) + "/web/dist";
  const auto named = StartAssets::named_by(read_file(dist + "/index.html"));
  // The entry the start script loads, the shell module and the page's style sheets.
  ASSERT_GE(named.size(), 3u);
  EXPECT_TRUE(std::any_of(named.begin(), named.end(), [](const std::string& p) { return p.starts_with("/assets/index-") && p.ends_with(".js"); }));

  StartAssets start(*ctx);
  std::vector<std::string> paths = named;
  // The markup does not name the page itself, so it is added here. It is kept ready under
  // /index.html, which is why take() below is asked for that name and not for the slash.
  paths.insert(paths.begin(), "/");
  for (const auto& path : paths) {
    const std::string file = dist + (path == "/" ? "/index.html" : path);
    AssetResponse ahead = serve_asset(*ctx, path, &start);
    ASSERT_EQ(ahead.status, 200) << path;
    EXPECT_EQ(ahead.body, read_file(file)) << path;
    EXPECT_FALSE(header(ahead, "Content-Security-Policy").empty()) << path;
    // Taken once: the next request is decompressed as any other, with the same bytes.
    EXPECT_FALSE(start.take(path == "/" ? "/index.html" : path).has_value()) << path;
    EXPECT_EQ(serve_asset(*ctx, path, &start).body, ahead.body) << path;
  }
  EXPECT_FALSE(start.take("/ombrix.svg").has_value());
  EXPECT_EQ(serve_asset(*ctx, "/missing.js", &start).status, 404);
}

}  // namespace
}  // namespace ombrix::shell
