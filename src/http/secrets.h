// Secret header values in the protected form that saved requests keep: the value sealed for
// the current user account (platform/protect), written as lower-case hexadecimal. Neither
// function ever puts the value or the protected text into an error text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::http {

inline constexpr const char* kProtectFailed = "could not encrypt the value";
inline constexpr const char* kProtectedDamaged = "the saved value is damaged";
inline constexpr const char* kProtectedElsewhere = "this value was saved by another user account or PC";

// The per-user key file of protected values, in the local application data folder.
std::filesystem::path protect_key_file(const std::filesystem::path& local_data);

Result<std::string> secret_protect(const std::filesystem::path& key_file, std::string_view text);
// Accepts the hexadecimal text trimmed and in either case.
Result<std::string> secret_unprotect(const std::filesystem::path& key_file, std::string_view data);

}  // namespace ombrix::http
