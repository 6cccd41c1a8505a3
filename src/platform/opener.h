// Handing addresses and files to the desktop: web and mail addresses open in the user's
// default handler, and "reveal" shows a file selected in the file manager.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::platform {

// Whether `url` matches `pattern` ("mailto:*", "https://*": "*" stands for any text, and the
// scheme compares without regard to case as addresses do).
bool url_matches(std::string_view pattern, std::string_view url);

// Whether `url` matches one of `patterns` ("https://*": "*" stands for any text; the scheme
// compares without regard to case).
bool url_allowed(std::string_view url, std::span<const std::string> patterns);

// Opens `url` with the default handler of its scheme, when it matches one of `patterns`;
// any other address is refused with "opening {url} is not allowed".
Status open_url(std::string_view url, std::span<const std::string> patterns);

// Shows `path` (absolute, existing) selected in the file manager through the session bus
// (org.freedesktop.FileManager1.ShowItems); when no file manager answers there, opens the
// folder that holds it with its default handler. Checks the path at once and answers its
// failure; the rest runs on the calling thread's main context and reports to `done`.
Status reveal_item_in_dir(const std::string& path, std::function<void(Status)> done = {});

}  // namespace ombrix::platform
