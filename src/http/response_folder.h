// The private folder of the HTTP tool's response and request-body files, inside the user's
// private temporary folder, and the sweep that removes what a day has left there.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::http {

inline constexpr std::chrono::seconds kResponseLifetime{86'400};

// "{private temp}/Ombrix/api", each level made 0700 when missing and refused with
// "{path}: the folder is not private to this user" when it is a link, another user's, or
// open to others. `temp` is the private temporary folder.
Result<std::filesystem::path> response_folder(const std::filesystem::path& temp);

// Removes every entry that was last changed more than a day before `now`. Links are removed
// as links, never followed; folders, entries from the future and failures are passed over.
void sweep_response_folder(const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

// The extension a response file gets for its content type: "json", "html", "xml", "csv",
// "yaml", "js", else "txt".
std::string extension_for(std::string_view content_type);

}  // namespace ombrix::http
