// The application's record for the shell (shell/core/app_record.h), filled once at start-up:
// identity, the window record of "main", the page's content security policy, the opener's
// address patterns, the updater's settings and the embedded interface assets.
#pragma once

#include <span>
#include <string_view>

#include "app/asset_table.h"
#include "common/result.h"
#include "shell/core/app_record.h"

namespace ombrix::app {

// The document of the frame that runs user scripts, served with a policy of its own.
inline constexpr std::string_view kScriptHostPath = "/script-host.html";

// Fails only when the build is broken (the embedded interface lacks its page or the hash
// list does not match the scripts); the caller then ends the start.
Result<shell::AppRecord> build_app_record();

// The same from a given asset table (tests).
Result<shell::AppRecord> build_app_record(std::span<const shell::EmbeddedAsset> assets,
                                          std::span<const std::string_view> script_hashes);

}  // namespace ombrix::app
