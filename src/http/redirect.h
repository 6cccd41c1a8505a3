// How one redirect is followed: whether a hop's answer is a redirect at all, and the request
// of the next hop, or the text that explains why the redirect was not followed (another
// scheme, a downgrade to plain http, secret headers bound for another site, too many hops).
// A redirect to another site carries none of the user's headers.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "http/request.h"

namespace ombrix::http {

inline constexpr int kMaxRedirects = 10;

// A status that redirects, with a target to follow.
bool is_redirect(std::uint16_t status, std::string_view location);

// The request of hop `hop` (1 for the first redirect) after `current` was answered with
// `status` and the target `location`. `current.url` is the trimmed address it was sent to.
Result<HttpRequest> follow_redirect(const HttpRequest& current, std::uint16_t status, std::string_view location,
                                    int hop);

}  // namespace ombrix::http
