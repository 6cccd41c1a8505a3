// The self-updater: asks the configured endpoint for the signed release manifest
// ("latest.json"), downloads the program of a newer release, verifies its minisign
// signature (Ed25519, or the prehashed variant over the BLAKE2b-512 digest) against the
// configured public key, and installs it by replacing the program's own executable
// atomically, after which the program starts itself again.
//
// Every network call blocks; callers run them off the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace ombrix::update {

struct UpdaterSettings {
  // The release manifest "latest.json"; empty when the build has no update channel.
  std::vector<std::string> endpoints;
  // The minisign public key (Base64 of the key file) that verifies every download; empty
  // when the build has no update channel.
  std::string pubkey;
};

// --- minisign --------------------------------------------------------------------------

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

// --- versions ----------------------------------------------------------------------------

// A semantic version "MAJOR.MINOR.PATCH[-pre][+build]", a leading "v" allowed.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;
};
Result<Version> parse_version(std::string_view text);
// <0, 0, >0 by semantic-version precedence (build metadata does not count).
int compare_versions(const Version& a, const Version& b);

// --- the manifest ----------------------------------------------------------------------

// This build's place in a manifest's "platforms": "linux-x86_64", "linux-aarch64", ...
std::string update_target();

struct UpdateInfo {
  std::string version;          // as the manifest writes it, without a leading "v"
  std::string current_version;  // the running one
  std::string body;             // release notes, may be empty
  std::string date;             // "pub_date", may be empty
  std::string url;              // the download
  std::string signature;        // the download's minisign signature
};

// The update of `manifest` for `target` when it is newer than `current_version`; nullopt
// when it is not. Reads the static form ({"version","notes","pub_date","platforms":{target:
// {"url","signature"}}}) and the single-platform form ({"version","url","signature",...}).
Result<std::optional<UpdateInfo>> read_update_manifest(const Json& manifest,
                                                       std::string_view current_version,
                                                       std::string_view target);

// The page's view of an update: {"version","currentVersion","body","date"}.
Json update_to_json(const UpdateInfo& update);

// Replaces "{{current_version}}", "{{target}}" and "{{arch}}" in an endpoint address.
std::string expand_endpoint(std::string_view endpoint, std::string_view current_version);

// --- the updater -------------------------------------------------------------------------

struct UpdaterLimits {
  std::size_t max_manifest_bytes = std::size_t{1} << 20;
  std::size_t max_download_bytes = std::size_t{1} << 30;
  unsigned timeout_seconds = 60;  // no answer, or no progress, for this long fails
};

class Updater {
 public:
  Updater(UpdaterSettings settings, std::string current_version, UpdaterLimits limits = {});

  // Tries the endpoints in order and answers the first manifest's update (or nullopt when
  // it offers nothing newer). An endpoint that cannot be reached or answers something else
  // than a manifest is passed over for the next; when all fail, the last failure is the answer.
  // A "204 No Content" answer means that no update exists.
  Result<std::optional<UpdateInfo>> check() const;

  // Downloads the update and answers the program's bytes once their signature is verified.
  Result<std::string> download(const UpdateInfo& update) const;

  // Verifies `bytes` for `update` (what download does after fetching).
  Status verify(const UpdateInfo& update, std::string_view bytes) const;

 private:
  UpdaterSettings settings_;
  std::string current_version_;
  UpdaterLimits limits_;
};

// The executable of the running program.
Result<std::filesystem::path> current_executable();

// Replaces `executable` with `program` atomically (a reader sees the old or the new program,
// never a part), keeping its mode and owner.
Status install_program(const std::filesystem::path& executable, std::string_view program);

// Replaces this process with a fresh start of `executable` (no arguments: the interface
// restores its session itself). Every descriptor but the standard three is closed first, so
// the new start finds the single-instance lock free. Answers only when the start failed.
Status restart_program(const std::filesystem::path& executable);

// An HTTP(S) GET of at most `max_bytes` bytes; fails for any status but 2xx with the
// server's status in the text. `status` receives the HTTP status.
Result<std::string> http_get(const std::string& url, std::size_t max_bytes, unsigned timeout_seconds,
                             unsigned* status = nullptr);

}  // namespace ombrix::update
