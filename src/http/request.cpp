/*
 * Decodes a request from JSON, checks it, and offers the text helpers that sending and redirecting
 * share. Checks return the first failure as a message, while url_site returns nothing when an
 * address has no clear scheme, host and port. Redirect handling compares the sites from url_site
 * to decide whether headers may travel on, so the host and port found here must be the ones curl
 * would connect to. Letter case is folded for ASCII only.
 */
#include "http/request.h"

#include <algorithm>
#include <array>

#include "common/trim.h"
#include "rpc/args.h"

namespace ombrix::http {
namespace {

// Matched exactly and with case, so "get" is refused. A method added here also needs a look at
// follow_redirect, which decides by name when a method turns into GET.
constexpr std::array<std::string_view, 6> kMethods = {"GET", "PUT", "POST", "PATCH", "DELETE", "OPTIONS"};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Only `text` is folded, so `prefix` must already be lower case or it can never match.
bool starts_with_lower(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != prefix[i]) return false;
  return true;
}

// Space, the C0 controls, DEL and the C1 controls (U+0080..U+009F, two bytes in UTF-8).
bool has_blank_or_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x21 || c == 0x7f) return true;
    // In UTF-8, U+0085 is the pair C2 85 and is caught here, while U+00A9 is C2 A9 and passes. A
    // lone C2 at the end has no second byte to look at.
    if (c == 0xc2 && i + 1 < s.size()) {
      auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

// The names in the list must be lower case, because only `name` is trimmed and folded before the
// comparison.
bool header_named(std::string_view name, std::initializer_list<std::string_view> names) {
  const std::string key = lower(trim_blanks(name));
  return std::find(names.begin(), names.end(), key) != names.end();
}

// Characters that curl refuses in a host name; a host that holds one would be parsed one
// way here and another way (or not at all) by curl.
bool curl_refuses_host(std::string_view host) {
  static constexpr std::string_view kBad = " \r\n\t/:#?!@{}[]\\$'\"^`*<>=;,+&()%";
  return host.find_first_of(kBad) != std::string_view::npos;
}

// Expects a text that starts with "[" and ends with "]", as url_site cuts it. "[fe80::1%25eth0]"
// splits at the first "%" into the address "fe80::1" and the zone "25eth0". Each part is checked
// by its characters only, not by the grammar of an IPv6 address.
bool valid_bracket_host(std::string_view host) {
  // "[" hex digits, ":" and "." "]", with an optional zone "%25name".
  std::string_view inner = host.substr(1, host.size() - 2);
  if (inner.empty()) return false;
  std::size_t zone = inner.find('%');
  std::string_view address = inner.substr(0, zone);
  for (char c : address) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    if (!ok) return false;
  }
  if (zone != std::string_view::npos) {
    for (char c : inner.substr(zone + 1)) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
                c == '_' || c == '~' || c == '%';
      if (!ok) return false;
    }
  }
  // Refuses a zone without an address, such as "[%25eth0]".
  return !address.empty();
}

}  // namespace

Status read_record(const Json& j, HttpHeader& out) {
  if (auto s = rpc::read_member(j, "name", out.name); !s) return s;
  if (auto s = rpc::read_member(j, "value", out.value); !s) return s;
  // Read into an optional so that a header without a value for "secret" counts as not secret.
  std::optional<bool> secret;
  if (auto s = rpc::read_member(j, "secret", secret); !s) return s;
  out.secret = secret.value_or(false);
  return {};
}

Status read_record(const Json& j, HttpRequest& out) {
  if (auto s = rpc::read_member(j, "method", out.method); !s) return s;
  if (auto s = rpc::read_member(j, "url", out.url); !s) return s;
  if (auto s = rpc::read_member(j, "headers", out.headers); !s) return s;
  return rpc::read_member(j, "body", out.body);
}

Status validate_method(std::string_view method) {
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end())
    return make_error("Unsupported method " + std::string(method));
  return {};
}

Result<std::string> validate_url(std::string_view url) {
  std::string_view trimmed = trim_blanks(url);
  if (!starts_with_lower(trimmed, "http://") && !starts_with_lower(trimmed, "https://"))
    return make_error("The URL must start with http:// or https://");
  if (trimmed.size() <= 8 || has_blank_or_control(trimmed)) return make_error("The URL is not valid");
  return std::string(trimmed);
}

// Expects a trimmed name, since a blank is not among the allowed characters. A colon is not
// either, so a name cannot run over into the value.
bool is_header_name(std::string_view name) {
  if (name.empty()) return false;
  static constexpr std::string_view kMarks = "!#$%&'*+-.^_|~`";
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              kMarks.find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Quoting for curl's configuration does not replace these checks: curl turns an escaped \r or \n
// back into the real character, which would split one header into two in the request.
Status validate_headers(const std::vector<HttpHeader>& headers) {
  for (const auto& h : headers) {
    std::string_view name = trim_blanks(h.name);
    if (!is_header_name(name)) return make_error("Header name \"" + h.name + "\" is not valid");
    if (h.value.find('\0') != std::string::npos)
      return make_error("Header \"" + std::string(name) + "\" has a NUL character in its value");
    if (h.value.find_first_of("\r\n") != std::string::npos)
      return make_error("Header \"" + std::string(name) + "\" has a line break in its value");
  }
  return {};
}

Status validate_request(const HttpRequest& request) {
  if (auto s = validate_method(request.method); !s) return s;
  if (auto u = validate_url(request.url); !u) return u.error();
  return validate_headers(request.headers);
}

std::string curl_config_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

std::optional<UrlSite> url_site(std::string_view url) {
  std::string_view s = trim_blanks(url);
  std::size_t sep = s.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  UrlSite site;
  site.scheme = lower(s.substr(0, sep));
  if (site.scheme == "http") site.port = 80;
  else if (site.scheme == "https") site.port = 443;
  else return std::nullopt;
  std::string_view rest = s.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A backslash or a second "@" is read differently by different URL parsers; an address
  // whose site is in doubt has no site.
  if (authority.find('\\') != std::string_view::npos) return std::nullopt;
  if (std::count(authority.begin(), authority.end(), '@') > 1) return std::nullopt;
  if (std::size_t at = authority.find('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  std::string_view port_text;
  bool has_port = false;
  // An IPv6 address holds colons itself, so the port is looked for only after the closing bracket.
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
      has_port = true;
    }
    if (!valid_bracket_host(host)) return std::nullopt;
  } else {
    // The first colon splits host and port; in "a:1:2" the port text becomes "1:2" and fails the
    // digit check below.
    std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      has_port = true;
    }
    if (curl_refuses_host(host)) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  if (has_port && !port_text.empty()) {
    // Five digits give at most 99999, so the sum below cannot overflow before it is compared with
    // 65535.
    if (port_text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : port_text) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    site.port = static_cast<std::uint16_t>(value);
  }
  site.host = lower(host);
  return site;
}

// Applied by follow_redirect when a redirect turns the request into a GET and its body is dropped.
bool keep_header_method_change(std::string_view name) {
  return !header_named(name, {"content-length", "content-type"});
}

}  // namespace ombrix::http
