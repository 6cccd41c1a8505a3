// Serving the embedded interface: exact-path lookup in the asset table, Brotli
// decompression, the content type of each kind and the Content-Security-Policy header with
// one quoted hash source per script appended to script-src. One function for both front
// ends.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "shell/core/app_record.h"

namespace ombrix::shell {

struct AssetResponse {
  int status = 200;  // 200, or 404 for a path that is not in the table
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class StartAssets;

// "/" answers "/index.html"; the path is compared byte for byte (no query, no decoding).
// With `start`, a body it decompressed ahead of the request is served in place of
// decompressing it here.
AssetResponse serve_asset(const AppRecord& app, std::string_view path, StartAssets* start = nullptr);

// The policy as sent: the stored text with "'sha256-...'" sources appended to script-src.
std::string served_content_security_policy(const AppRecord& app);

// The policy sent with the asset at `path`: its own when the record names one, else the page's.
std::string policy_for(const AppRecord& app, std::string_view path);

// The asset with exactly this path, or nullptr.
const EmbeddedAsset* find_asset(const AppRecord& app, std::string_view path);

Result<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace ombrix::shell
