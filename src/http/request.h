// The request record of the HTTP tool and the rules every request and redirect target must
// pass before curl sees it: method and address checks, header names and values, how a value
// is quoted in curl's configuration, which site an address belongs to and which headers a
// redirect that changes the method may carry on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace ombrix::http {

struct HttpHeader {
  std::string name;   // trimmed wherever it is used
  std::string value;  // sent as given
  bool secret = false;
};

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;  // none: no body; an empty text is an empty body
};

// Argument decoding (`request` of `http_send`).
Status read_record(const Json& j, HttpHeader& out);
Status read_record(const Json& j, HttpRequest& out);

// The checks of a request in order; the first failure is the user's text.
Status validate_method(std::string_view method);
// The trimmed address when it is an http or https address of more than 8 bytes without
// blanks or control characters.
Result<std::string> validate_url(std::string_view url);
Status validate_headers(const std::vector<HttpHeader>& headers);
// Method, address and headers.
Status validate_request(const HttpRequest& request);

// The token characters of a header name.
bool is_header_name(std::string_view trimmed_name);

// The value in double quotes with tab, line feed, carriage return, double quote and
// backslash escaped: curl's configuration syntax, so no value can end its line early.
std::string curl_config_quote(std::string_view text);

// Scheme ("http" or "https", lower case), host (lower case, IPv6 kept in brackets) and port.
struct UrlSite {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const UrlSite&) const = default;
};
std::optional<UrlSite> url_site(std::string_view url);

// False for the headers that describe a body a changed method no longer sends.
bool keep_header_method_change(std::string_view name);

}  // namespace ombrix::http
