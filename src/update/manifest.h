// The signed release manifest ("latest.json"): which update it offers this build, and the
// page's view of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace ombrix::update {

// Whether `url` is an http or https address with a host.
bool is_http_url(const std::string& url);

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

}  // namespace ombrix::update
