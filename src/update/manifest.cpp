/*
 * Decides whether a release manifest offers something newer than the running version and, if so,
 * gathers what is needed to fetch and check it. The version comparison comes first, and the
 * download members are looked at after it has found a newer release. Addresses go through two
 * helpers: one fills placeholders in an endpoint before it is asked, the other tests that a
 * download address is http or https. Nothing here keeps state or does network work.
 */
#include "update/manifest.h"

#include <glib.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>

#include "common/trim.h"
#include "update/version.h"

namespace ombrix::update {
namespace {

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty, or the loop would never end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string machine_arch() {
  struct utsname u {};
  if (::uname(&u) != 0) return "unknown";
  std::string m = u.machine;
  if (m == "amd64") return "x86_64";
  if (m == "arm64") return "aarch64";
  // Folds the 32-bit names together: "i386", "i486" and "i586" all become "i686".
  if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86") return "i686";
  return m;
}

}  // namespace

bool is_http_url(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  // The scheme is copied and the host tested before the unref, because both strings belong to
  // `uri`.
  std::string scheme = g_uri_get_scheme(uri);
  bool has_host = g_uri_get_host(uri) && *g_uri_get_host(uri);
  g_uri_unref(uri);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return has_host && (scheme == "http" || scheme == "https");
}

std::string update_target() { return "linux-" + machine_arch(); }

std::string expand_endpoint(std::string_view endpoint, std::string_view current_version) {
  std::string s(endpoint);
  // On x86_64 with version 1.2.0, "/{{target}}/{{arch}}/{{current_version}}" becomes
  // "/linux/x86_64/1.2.0". Here the target is the system alone, unlike update_target(), which
  // joins system and architecture.
  s = replace_all(std::move(s), "{{current_version}}", current_version);
  s = replace_all(std::move(s), "{{target}}", "linux");
  s = replace_all(std::move(s), "{{arch}}", machine_arch());
  return s;
}

Result<std::optional<UpdateInfo>> read_update_manifest(const Json& manifest, std::string_view current_version,
                                                       std::string_view target) {
  if (!manifest.is_object()) return make_error("the update manifest is not a JSON object");
  // A member of another type counts as absent, so a numeric "version" is reported as missing.
  auto text_member = [&](const Json& obj, const char* key) -> std::optional<std::string> {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto version_text = text_member(manifest, "version");
  if (!version_text) return make_error("the update manifest has no version");
  auto offered = parse_version(*version_text);
  if (!offered) return make_error("the update manifest's version " + offered.message());
  auto running = parse_version(current_version);
  if (!running) return running.error();
  // An equal or older version ends here with success, so a missing address or signature is no
  // error in such a manifest.
  if (compare_versions(*offered, *running) <= 0) return std::optional<UpdateInfo>{};

  UpdateInfo info;
  std::string_view v = trim_blanks(*version_text);
  if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
  info.version = std::string(v);
  info.current_version = std::string(current_version);
  info.body = text_member(manifest, "notes").value_or("");
  info.date = text_member(manifest, "pub_date").value_or("");

  // The top level serves as source only when there is no "platforms" member. Once that member
  // exists, a missing target is an error even if a top-level "url" is present.
  const Json* source = &manifest;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return make_error("the update manifest's platforms are not a JSON object");
    auto mine = platforms->find(std::string(target));
    if (mine == platforms->end() || !mine->is_object())
      return make_error("the update manifest offers no download for " + std::string(target));
    source = &*mine;
  }
  auto url = text_member(*source, "url");
  auto signature = text_member(*source, "signature");
  if (!url || url->empty()) return make_error("the update manifest gives no download address");
  if (!signature || signature->empty()) return make_error("the update manifest gives no signature for the download");
  if (!is_http_url(*url)) return make_error("the update's download address " + *url + " is not an http or https address");
  info.url = *url;
  info.signature = *signature;
  return std::optional<UpdateInfo>(std::move(info));
}

Json update_to_json(const UpdateInfo& update) {
  Json j = Json::object();
  j["version"] = update.version;
  j["currentVersion"] = update.current_version;
  j["body"] = update.body;
  j["date"] = update.date;
  return j;
}

}  // namespace ombrix::update
