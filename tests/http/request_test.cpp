// The request rules of the HTTP tool as tables: validation texts, curl's quoting, the site of
// an address, the redirect decisions and the reading of curl's own output.
#include <gtest/gtest.h>

#include "http/curl_output.h"
#include "http/redirect.h"
#include "http/request.h"
#include "http/response_folder.h"
#include "http/send.h"

namespace ombrix::http {
namespace {

// Gives success a text of its own, so that rows expecting success and rows expecting an error go
// through the same comparison.
std::string error_text(const Status& s) { return s ? "<ok>" : s.message(); }

TEST(HttpRequestRules, MethodAddressAndHeaderChecks) {
  struct Case {
    const char* name;
    HttpRequest request;
    std::string error;
  } cases[] = {
      {"HEAD", {"HEAD", "http://a.example/", {}, {}}, "Unsupported method HEAD"},
      {"lower case get", {"get", "http://a.example/", {}, {}}, "Unsupported method get"},
      {"CONNECT", {"CONNECT", "http://a.example/", {}, {}}, "Unsupported method CONNECT"},
      {"ftp", {"GET", "ftp://a.example/", {}, {}}, "The URL must start with http:// or https://"},
      {"eight bytes", {"GET", "http://a", {}, {}}, "The URL is not valid"},
      {"space inside", {"GET", "http://a.example/x y", {}, {}}, "The URL is not valid"},
      {"C1 control", {"GET", "http://a.example/\xc2\x85", {}, {}}, "The URL is not valid"},
      {"DEL", {"GET", "http://a.example/\x7f", {}, {}}, "The URL is not valid"},
      {"blank name", {"GET", "http://a.example/", {{"  ", "v"}}, {}}, "Header name \"  \" is not valid"},
      {"space in name", {"GET", "http://a.example/", {{"X Y", "v"}}, {}}, "Header name \"X Y\" is not valid"},
      {"colon in name", {"GET", "http://a.example/", {{"X:Y", "v"}}, {}}, "Header name \"X:Y\" is not valid"},
      {"line feed in value", {"GET", "http://a.example/", {{" X-A ", "a\nb"}}, {}},
       "Header \"X-A\" has a line break in its value"},
      {"carriage return", {"GET", "http://a.example/", {{"X-A", "a\rb"}}, {}},
       "Header \"X-A\" has a line break in its value"},
      {"NUL in value", {"GET", "http://a.example/", {{"X-A", std::string("a\0b", 3)}}, {}},
       "Header \"X-A\" has a NUL character in its value"},
      {"fine", {"OPTIONS", "  HTTPS://a.example/  ", {{" X-A ", ""}, {"!#$%&'*+-.^_|~`", "v"}}, {}}, "<ok>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_text(validate_request(c.request)), c.error);
  }
  // On success the result is the trimmed address, so callers should go on with it and not with the
  // text they passed in.
  EXPECT_EQ(*validate_url("  http://a.example/p  "), "http://a.example/p");
}

TEST(HttpRequestRules, ConfigurationQuotingKeepsEveryValueOnItsLine) {
  EXPECT_EQ(curl_config_quote("plain"), "\"plain\"");
  EXPECT_EQ(curl_config_quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // A raw line break would end the line in curl's configuration, and the rest of the value would
  // be read as another option. Escaping keeps the value on one line; bytes outside ASCII pass
  // through unchanged.
  EXPECT_EQ(curl_config_quote("t\tn\nr\r"), "\"t\\tn\\nr\\r\"");
  EXPECT_EQ(curl_config_quote("\xc3\xa9"), "\"\xc3\xa9\"");

  // X-Empty has no value on purpose. Curl takes "X-Empty:" as an order to leave the header out,
  // while "X-Empty;" sends it empty. The body appears only as "@" and a file path, so its content
  // does not have to be quoted.
  HttpRequest hop{"POST", " http://a.example/x ", {{" X-Empty ", ""}, {"X-Q", "a\"b\\c"}}, "{}"};
  EXPECT_EQ(curl_config(hop, std::filesystem::path("/p/body.tmp"), "/p/out.part"),
            "url = \"http://a.example/x\"\n"
            "request = \"POST\"\n"
            "header = \"X-Empty;\"\n"
            "header = \"X-Q: a\\\"b\\\\c\"\n"
            "data-binary = \"@/p/body.tmp\"\n"
            "output = \"/p/out.part\"\n");
  // Curl obeys -q only as its first argument; it keeps the user's own curl configuration out.
  // --globoff stops brackets and braces in an address from being expanded, and "-K -" reads the
  // configuration from standard input. There is no option to follow redirects, since that decision
  // belongs to follow_redirect. The five -w lines come in the order that parse_curl_result reads
  // them.
  EXPECT_EQ(curl_arguments(std::chrono::seconds(30)),
            (std::vector<std::string>{"-q", "-sS", "--globoff", "--compressed", "--connect-timeout", "30", "--proto",
                                      "=http,https", "-K", "-", "-w",
                                      "%{http_code}\n%{time_total}\n%{size_download}\n%{content_type}\n%{redirect_url}\n"}));
}

TEST(HttpRequestRules, SiteOfAnAddress) {
  // A site is the scheme, the host in lower case and the port, with 80 or 443 filled in when the
  // port is missing or empty. User information before "@" is not part of it, so
  // "good.example%2f@x" has the host x. Ports must be digits and fit in 16 bits, which rules out
  // "8o" and 65536. An address without a site is refused as a redirect target further down.
  struct Case {
    const char* url;
    std::optional<UrlSite> site;
  } cases[] = {
      {"http://Example.COM/x", UrlSite{"http", "example.com", 80}},
      {"HTTPS://example.com", UrlSite{"https", "example.com", 443}},
      {"https://example.com:8443?q", UrlSite{"https", "example.com", 8443}},
      {"http://example.com:/p", UrlSite{"http", "example.com", 80}},
      {"http://user:pw@host.example#f", UrlSite{"http", "host.example", 80}},
      {"http://[::1]:8080/", UrlSite{"http", "[::1]", 8080}},
      {"http://[FE80::1%25eth0]/", UrlSite{"http", "[fe80::1%25eth0]", 80}},
      {"http://[::1/", std::nullopt},
      {"http://[::1]x/", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"example.com/", std::nullopt},
      {"http:///path", std::nullopt},
      {"http://host:65536/", std::nullopt},
      {"http://host:8o/", std::nullopt},
      {"http://user@", std::nullopt},
      // Read one way here and another way by other parsers: no site at all.
      {"https://evil.example\\@good.example/", std::nullopt},
      {"https://a@b@good.example/", std::nullopt},
      {"https://good.example%2f@x/", UrlSite{"https", "x", 443}},
      {"https://good.example%2f.evil/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_site(c.url), c.site);
  }
}

TEST(HttpRequestRules, HeadersARedirectDrops) {
  // These headers describe the body, so they have to go when a redirect drops it. Names are
  // matched without regard to case or surrounding blanks.
  for (const char* name : {"content-length", " Content-Type"}) EXPECT_FALSE(keep_header_method_change(name)) << name;
  EXPECT_TRUE(keep_header_method_change("Authorization"));
}

// A POST with headers of each kind that matters: credentials, two that describe the body, and a
// neutral one. The order counts, because a test below marks X-Trace as secret by its index 4.
HttpRequest post_json() {
  return {"POST",
          "http://a.example/start",
          {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}, {"Cookie", "c=1"},
           {"Content-Length", "2"}, {"X-Trace", "1"}},
          "{}"};
}

std::vector<std::string> names(const HttpRequest& r) {
  std::vector<std::string> out;
  for (const auto& h : r.headers) out.push_back(h.name);
  return out;
}

TEST(HttpRedirects, MethodChangesAndSites) {
  EXPECT_TRUE(is_redirect(302, "http://x/"));
  EXPECT_FALSE(is_redirect(301, ""));
  // 304 has a 3xx code but tells the client to use its cached copy, so it is no redirect even when
  // a target is present.
  EXPECT_FALSE(is_redirect(304, "http://x/"));

  // A 302 turns POST into GET. The body goes, and the two headers describing it go too, but
  // Authorization and Cookie stay because the target is on the same site. The blanks around the
  // target are trimmed.
  auto to_get = follow_redirect(post_json(), 302, " http://a.example/next ", 1);
  ASSERT_TRUE(to_get) << to_get.message();
  EXPECT_EQ(to_get->method, "GET");
  EXPECT_FALSE(to_get->body);
  EXPECT_EQ(to_get->url, "http://a.example/next");
  EXPECT_EQ(names(*to_get), (std::vector<std::string>{"Authorization", "Cookie", "X-Trace"}));

  // These two codes require the same request again, so the method, the body and the five headers
  // are kept.
  for (int status : {307, 308}) {
    auto kept = follow_redirect(post_json(), static_cast<std::uint16_t>(status), "http://a.example/again", 1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->method, "POST");
    EXPECT_EQ(kept->body, "{}");
    EXPECT_EQ(kept->headers.size(), 5u);
  }
  HttpRequest put = post_json();
  put.method = "PUT";
  // The change to GET after 301 applies to POST but not to PUT, whereas 303 changes PUT as well.
  EXPECT_EQ(follow_redirect(put, 301, "http://a.example/n", 1)->method, "PUT");
  EXPECT_EQ(follow_redirect(put, 303, "http://a.example/n", 1)->method, "GET");
  HttpRequest get{"GET", "http://a.example/", {}, {}};
  EXPECT_EQ(follow_redirect(get, 303, "http://a.example/n", 1)->method, "GET");

  // Without a secret header a redirect to another host is followed, but with an empty header list.
  // This covers Content-Type too, although the body is sent again.
  auto cross = follow_redirect(post_json(), 307, "http://b.example/", 1);
  ASSERT_TRUE(cross);
  // Another site gets none of the headers written for this one, whatever their names.
  EXPECT_EQ(names(*cross), std::vector<std::string>{});
  // The scheme alone is no other site, but the port is: http on 80 against https on 443.
  HttpRequest with_secret = post_json();
  // A header marked secret changes the outcome: leaving the site now refuses the redirect as a
  // whole instead of following it without headers.
  with_secret.headers[4].secret = true;
  auto refused = follow_redirect(with_secret, 307, "https://a.example/", 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(),
            "The server redirected to another site (a.example). Ombrix did not follow it, because secret headers are "
            "only sent to the site you typed.");
  // Naming port 80 gives the same site as leaving it out, so the redirect is followed despite the
  // secret header.
  EXPECT_TRUE(follow_redirect(with_secret, 307, "http://a.example:80/b", 1));
}

TEST(HttpRedirects, RefusedTargets) {
  // Starting from https makes the first row a step down to plain http. The refusals do not depend
  // on secret headers, as this request has none.
  HttpRequest secure{"GET", "https://a.example/", {}, {}};
  // The rows with a backslash or a blank get the same message as the ftp one, because an address
  // that cannot be read reliably is treated as no http address at all.
  struct Case {
    HttpRequest from;
    const char* target;
    int hop;
    std::string error;
  } cases[] = {
      {secure, "http://a.example/", 1,
       "The server redirected from https to plain http (http://a.example/). Ombrix did not follow it, so nothing was "
       "sent unencrypted."},
      {secure, "ftp://a.example/f", 1,
       "The server redirected to ftp://a.example/f, which is not an http or https address. Ombrix did not follow it."},
      {secure, "https://evil.example\\@a.example/", 1,
       "The server redirected to https://evil.example\\@a.example/, which is not an http or https address. Ombrix did "
       "not follow it."},
      {secure, "https://a.example/with space", 1,
       "The server redirected to https://a.example/with space, which is not an http or https address. Ombrix did not "
       "follow it."},
      {secure, "https://a.example/11", 11, "Stopped after 10 redirects."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto r = follow_redirect(c.from, 302, c.target, c.hop);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message(), c.error);
  }
  // Marks the edge of the limit: hop 10 is still followed, and hop 11 in the table above is
  // refused.
  EXPECT_TRUE(follow_redirect(secure, 302, "https://a.example/10", 10));
}

TEST(CurlOutput, ResultRecord) {
  // The lines are status, seconds, size, content type and redirect address. The last one is empty
  // here but still has its own line.
  auto r = parse_curl_result("201\n0.25\n12\napplication/json; charset=utf-8\n\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->content_type, "application/json; charset=utf-8");
  EXPECT_DOUBLE_EQ(r->time_seconds, 0.25);
  EXPECT_EQ(r->size, 12u);
  EXPECT_EQ(r->redirect_url, "");

  // The empty fourth line has to keep its place, or the redirect address would be read as the
  // content type.
  auto moved = parse_curl_result("302\n0.003\n0\n\nhttp://a.example/b?c=d e\n");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);
  EXPECT_EQ(moved->content_type, "");
  EXPECT_EQ(moved->redirect_url, "http://a.example/b?c=d e");

  // Values of the wrong kind count as absent; numbers are held in range.
  auto texts = parse_curl_result(" +99999 \n[]\n-4\n");
  ASSERT_TRUE(texts);
  // 99999 is above the 16-bit range and is held at 65535. "[]" is no number and gives 0 seconds, a
  // negative size becomes 0, and the two missing lines count as empty.
  EXPECT_EQ(texts->status, 65535);
  EXPECT_EQ(texts->size, 0u);
  EXPECT_EQ(texts->time_seconds, 0);
  EXPECT_EQ(texts->content_type, "");
  // 1e30 does not fit in 64 bits, and converting it directly would be undefined, so it is held at
  // the maximum.
  EXPECT_EQ(parse_curl_result("000\n0\n1e30\n")->size, UINT64_MAX);
  // A fraction is cut off, not rounded, and the status line alone is enough for a result.
  EXPECT_EQ(parse_curl_result("201.7")->status, 201);
  EXPECT_EQ(parse_curl_result("-3\n")->status, 0);
  // Infinity parses as a floating-point number, but it is no usable duration and reads as 0.
  EXPECT_EQ(parse_curl_result("200\ninf\n")->time_seconds, 0);

  // The first line decides: if it is not a number, the whole result is refused, even when a later
  // line holds a status, as in "\n200\n".
  for (const char* bad : {"", "\n200\n", "12x\n0\n", "{\"http_code\":200}", "text/plain\n"})
    EXPECT_EQ(parse_curl_result(bad).message(), "curl gave no result") << bad;
}

TEST(CurlOutput, ErrorLine) {
  // The "curl: (6) " prefix is cut, because the message should carry only the reason.
  EXPECT_EQ(curl_error_text("curl: (6) Could not resolve host: nonexistent.invalid\n", 6),
            "Could not resolve host: nonexistent.invalid");
  // The first line with content is used, so leading blank lines are skipped and the text after it
  // is ignored.
  EXPECT_EQ(curl_error_text("\r\n  \ncurl: (7) Failed to connect\r\nmore\n", 7), "Failed to connect");
  EXPECT_EQ(curl_error_text("Warning: odd\n", 3), "Warning: odd");
  // Brackets are removed only around a number, so this line stays whole.
  EXPECT_EQ(curl_error_text("(x) not a code", 3), "(x) not a code");
  // The exit code appears in the text only when curl printed nothing that could be shown.
  EXPECT_EQ(curl_error_text("", 2), "curl failed (exit code 2)");
}

TEST(ResponseFiles, ExtensionFollowsTheContentType) {
  // Parameters after ";" and the case of the type do not matter. A "+json" ending counts as JSON,
  // but application/xhtml+xml must give html even though it ends in "+xml". Types without a match,
  // an empty one included, fall back to txt.
  struct Case {
    const char* type;
    const char* ext;
  } cases[] = {
      {"application/problem+json; charset=utf-8", "json"}, {"text/javascript", "js"}, {"application/xhtml+xml", "html"},
      {"TEXT/HTML", "html"}, {"application/xml", "xml"}, {"text/csv", "csv"}, {"application/yaml", "yaml"},
      {"", "txt"}, {"image/png", "txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(extension_for(c.type), c.ext) << c.type;
}

}  // namespace
}  // namespace ombrix::http
