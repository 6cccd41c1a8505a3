// Protected values: bytes sealed for the current user account, so that a saved secret can be
// read back only by the same account. The seal is XChaCha20-Poly1305 under a random 32-byte
// key kept in a file of its own (mode 0600, owned by the user, never a link); the key file is
// made on the first seal and checked on every use. A caller's fixed context text is bound in
// as additional data: a value sealed under one context does not open under another.
//
// Sealed form: one version byte (1), the 24-byte nonce, then the ciphertext with its tag.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::platform {

using ProtectedBytes = std::vector<std::uint8_t>;

// Seals `plain` under the key in `key_file` (created with its folder when missing). Fails
// when no key can be made or the key file is not private to this user; the error text names
// the reason for diagnosis, never the value.
Result<ProtectedBytes> protect_bytes(const std::filesystem::path& key_file, std::string_view context,
                                     std::string_view plain);

// Opens what `protect_bytes` sealed with the same key and context. Never creates a key: a
// missing or foreign key file refuses like a value sealed elsewhere.
Result<std::vector<std::uint8_t>> unprotect_bytes(const std::filesystem::path& key_file, std::string_view context,
                                                  const ProtectedBytes& sealed);

}  // namespace ombrix::platform
