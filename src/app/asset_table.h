// The interface's build output, compiled into the program Brotli-compressed. The table is
// generated at build time from web/dist by tools/embed_assets.mjs.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace ombrix::app {

struct EmbeddedAsset {
  std::string_view path;          // "/index.html", "/ombrix.svg", "/assets/..."
  std::string_view content_type;  // by the file's kind
  std::string_view compressed;    // Brotli (RFC 7932)
  std::size_t size;               // decompressed size
};

// Sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// One "sha256-<base64>" source per JavaScript asset, sorted.
std::span<const std::string_view> embedded_script_hashes();

}  // namespace ombrix::app
