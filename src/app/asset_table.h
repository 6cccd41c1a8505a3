// The interface's build output, compiled into the program Brotli-compressed. The table is
// generated at build time from web/dist by tools/embed_assets.mjs.
#pragma once

#include <span>
#include <string_view>

#include "shell/core/app_record.h"

namespace ombrix::app {

using shell::EmbeddedAsset;

// Sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// One "sha256-<base64>" source per JavaScript asset, sorted.
std::span<const std::string_view> embedded_script_hashes();

}  // namespace ombrix::app
