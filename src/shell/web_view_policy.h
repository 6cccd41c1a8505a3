// What the native window's web view lets through, kept apart from GTK so that it can be
// tested on its own: the app's own origin, which navigations stay inside it, the local
// paths of a file drop, and the credential that tells the top frame's script messages apart
// from those of any other frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::shell {

inline constexpr const char* kAppScheme = "ombrix";
inline constexpr const char* kAppOrigin = "ombrix://localhost";

// "ombrix://localhost/" followed by `path` (a leading "/" is not doubled).
std::string app_url(std::string_view path);

// Whether `uri` lies in the app's own origin: scheme "ombrix", host "localhost", no port and
// no user name (scheme and host compare without regard to case).
bool is_app_uri(std::string_view uri);

// The path of an app address ("/assets/x.js"), or nullopt for any other address. The query
// and fragment are not part of it.
std::optional<std::string> app_uri_path(std::string_view uri);

// Whether a frame of the web view may navigate to `uri`: the app's own origin, and the empty
// documents ("about:blank", "about:srcdoc") a frame starts out with. Everything else (other
// schemes, other hosts, file: addresses, data: documents) is refused.
bool navigation_allowed(std::string_view uri);

// The local paths of a "text/uri-list" drop, in drop order. Comment lines and addresses that
// are not local files are left out; paths that are not valid UTF-8 get U+FFFD.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

// The script message channel is open to every frame of the page; only the top frame gets the
// credential (a user script injected into the top frame alone keeps it in a closure and puts
// it in front of each message). A message without it came from another frame.
class ChannelCredential {
 public:
  // A fresh random credential.
  ChannelCredential();
  explicit ChannelCredential(std::string key) : key_(std::move(key)) {}

  // The message without its credential, or nullopt when it does not carry this credential.
  std::optional<std::string_view> open(std::string_view message) const;

  // The user script for the top frame: it wraps `window.webkit.messageHandlers.<handler>
  // .postMessage` so that the page's messages carry the credential.
  std::string top_frame_script(std::string_view handler) const;

  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

}  // namespace ombrix::shell
