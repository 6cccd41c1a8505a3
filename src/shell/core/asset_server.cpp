/*
 * Turns a request path into a complete response, with failures answered as responses too. The path
 * is found in the sorted table first, then the body is taken from the start assets or
 * decompressed, and the headers are added only once there is a body. The application record is
 * only read, so the policy text is built anew for each answer.
 */
#include "shell/core/asset_server.h"

#include <brotli/decode.h>

#include <algorithm>

#include "shell/core/start_assets.h"

namespace ombrix::shell {

const EmbeddedAsset* find_asset(const AppRecord& app, std::string_view path) {
  // The binary search relies on the table being sorted by path. It stops at the first entry not
  // less than the path, which may be a different one, hence the equality check below.
  auto it = std::lower_bound(app.assets.begin(), app.assets.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  if (it == app.assets.end() || it->path != path) return nullptr;
  return &*it;
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  // Goes in as the room in the buffer and comes back as the bytes written, so a result shorter
  // than the recorded size is refused as well.
  std::size_t decoded = asset.size;
  auto result = BrotliDecoderDecompress(asset.compressed.size(),
                                        reinterpret_cast<const std::uint8_t*>(asset.compressed.data()), &decoded,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size)
    return make_error("the embedded file " + std::string(asset.path) + " is damaged");
  return out;
}

std::string served_content_security_policy(const AppRecord& app) {
  const std::string& stored = app.content_security_policy;
  std::string hashes;
  for (auto h : app.script_hashes) {
    // The leading space lets the list follow the last source directly: "script-src 'self'; x"
    // becomes "script-src 'self' 'sha256-...'; x".
    hashes += " '";
    hashes += h;
    hashes += '\'';
  }
  // The hashes go at the end of script-src; every other directive (style-src above all:
  // a hash there would switch off its 'unsafe-inline') stays exactly as stored.
  auto start = stored.find("script-src");
  if (start == std::string::npos) return stored;
  auto end = stored.find(';', start);
  // A script-src that closes the policy may have no semicolon; the hashes then go at the very end.
  if (end == std::string::npos) end = stored.size();
  std::string policy = stored;
  policy.insert(end, hashes);
  return policy;
}

std::string policy_for(const AppRecord& app, std::string_view path) {
  for (const auto& [own_path, policy] : app.own_policies)
    if (own_path == path) return policy;
  return served_content_security_policy(app);
}

AssetResponse serve_asset(const AppRecord& app, std::string_view path, StartAssets* start) {
  // Rewritten before any lookup, so the start assets and the policy choice see the same name as
  // the table.
  if (path == "/") path = "/index.html";
  AssetResponse response;
  const EmbeddedAsset* asset = find_asset(app, path);
  if (!asset) {
    response.status = 404;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "not found: " + std::string(path);
    return response;
  }
  std::optional<std::string> warmed = start ? start->take(path) : std::nullopt;
  auto body = warmed ? Result<std::string>(std::move(*warmed)) : decompress_asset(*asset);
  if (!body) {
    response.status = 500;
    response.content_type = "text/plain; charset=utf-8";
    response.body = body.message();
    return response;
  }
  response.content_type = std::string(asset->content_type);
  response.body = std::move(body).value();
  response.headers.emplace_back("Content-Security-Policy", policy_for(app, path));
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // File names change with every build of the interface, the page's name does not.
  response.headers.emplace_back("Cache-Control", "no-cache");
  return response;
}

}  // namespace ombrix::shell
