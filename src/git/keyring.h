// GitHub tokens in the desktop's keyring (the freedesktop Secret Service, through libsecret),
// for machines without Git Credential Manager: one item per account, schema
// "com.ombrix.github" with the attributes "host" (the GitHub web host) and "account" (the
// login). The token only ever lives in the keyring and, for one command, in memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

inline constexpr const char* kKeyringSchema = "com.ombrix.github";
inline constexpr const char* kNoKeyring = "No keyring (Secret Service) is running, so the sign-in cannot be kept.";

// Every call fails with kNoKeyring when no Secret Service answers on the session bus (or
// there is no bus), else with "The keyring could not {do it}: {reason}".

// Stores (or replaces) the token of `account` on `host`.
Status keyring_store_token(const std::string& host, const std::string& account, const std::string& token);

// The token of `account`; the value is none when the keyring holds none.
Result<std::optional<std::string>> keyring_lookup_token(const std::string& host, const std::string& account);

// The accounts kept for `host`, sorted, each once.
Result<std::vector<std::string>> keyring_accounts(const std::string& host);

// Forgets the token of `account`; nothing kept is no failure.
Status keyring_erase_token(const std::string& host, const std::string& account);

}  // namespace ombrix::git
