#include "http/redirect.h"

#include <algorithm>
#include <string>

#include "common/trim.h"

namespace ombrix::http {

bool is_redirect(std::uint16_t status, std::string_view location) {
  return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && !location.empty();
}

Result<HttpRequest> follow_redirect(const HttpRequest& current, std::uint16_t status, std::string_view location,
                                    int hop) {
  const std::string target(trim_blanks(location));
  auto from = url_site(current.url);
  auto to = url_site(target);
  // The target passes the same address checks as a typed one: curl must read it as we do.
  if (!from || !to || !validate_url(target))
    return make_error("The server redirected to " + target +
                      ", which is not an http or https address. Ombrix did not follow it.");
  if (from->scheme == "https" && to->scheme == "http")
    return make_error("The server redirected from https to plain http (" + target +
                      "). Ombrix did not follow it, so nothing was sent unencrypted.");

  HttpRequest next = current;
  if (from->host != to->host || from->port != to->port) {
    bool any_secret = std::any_of(current.headers.begin(), current.headers.end(),
                                  [](const HttpHeader& h) { return h.secret; });
    if (any_secret)
      return make_error("The server redirected to another site (" + to->host +
                        "). Ombrix did not follow it, because secret headers are only sent to the site you typed.");
    // Every header was written for the site the user typed: credentials under any name
    // (X-Api-Key, a token in a custom header), a Host that would carry the request to the old
    // site's virtual host. None of them goes to a site the server chose.
    next.headers.clear();
  }
  bool to_get = (status == 303 && current.method != "GET") ||
                ((status == 301 || status == 302) && current.method == "POST");
  if (to_get) {
    next.method = "GET";
    next.body.reset();
    std::erase_if(next.headers, [](const HttpHeader& h) { return !keep_header_method_change(h.name); });
  }
  next.url = target;
  if (hop > kMaxRedirects) return make_error("Stopped after " + std::to_string(kMaxRedirects) + " redirects.");
  return next;
}

}  // namespace ombrix::http
