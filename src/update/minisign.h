// minisign signatures (Ed25519, or the prehashed variant over the BLAKE2b-512 digest): the
// public key and signature files and their check, as the updater verifies every download.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the data
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // covers signature + trusted comment
};

// Accepts the key file's text, its key line alone, or the Base64 text of the key file (the
// form the configuration holds).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Accepts the signature file's text or the Base64 text of it (the form update manifests carry).
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Checks the key id, the signature of the data and the global signature of the trusted
// comment.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::string_view data);

}  // namespace ombrix::update
