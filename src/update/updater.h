// The self-updater: asks the configured endpoint for the signed release manifest
// ("latest.json"), downloads the program of a newer release, verifies its minisign
// signature against the configured public key, and installs it by replacing the program's
// own executable atomically, after which the program starts itself again.
//
// Every network call blocks; callers run them off the main thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "update/manifest.h"

namespace ombrix::update {

struct UpdaterSettings {
  // The release manifest "latest.json"; empty when the build has no update channel.
  std::vector<std::string> endpoints;
  // The minisign public key (Base64 of the key file) that verifies every download; empty
  // when the build has no update channel.
  std::string pubkey;
};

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
