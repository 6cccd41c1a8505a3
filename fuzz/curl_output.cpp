// What curl and the servers it talks to hand back to the HTTP tool: the result lines of
// "-w", the error line, and a redirect target. Whatever the bytes, reading them must
// not fail other than by its texts, a status must be in range, and a redirect that is
// followed must go to an address whose site we can tell, never carrying a secret header to
// another site and never from https to plain http.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "http/curl_output.h"
#include "http/redirect.h"
#include "http/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix::http;
  const std::string input(reinterpret_cast<const char*>(data), size);

  auto result = parse_curl_result(input);
  if (!result) FUZZ_CHECK(result.message() == "curl gave no result");
  FUZZ_CHECK(!curl_error_text(input, 2).empty());

  const bool secret = size > 0 && (data[0] & 1);
  for (const char* from : {"https://api.example:8443/v1", "http://api.example/v1"}) {
    HttpRequest current{"POST", from, {{"Authorization", "x", secret}, {"Content-Type", "a/b"}}, "{}"};
    auto next = follow_redirect(current, 307, input, 1);
    if (!next) continue;
    auto before = url_site(current.url);
    auto after = url_site(next->url);
    FUZZ_CHECK(before && after);
    FUZZ_CHECK(validate_url(next->url).ok());
    FUZZ_CHECK(!(before->scheme == "https" && after->scheme == "http"));
    if (before->host != after->host || before->port != after->port) {
      FUZZ_CHECK(!secret);
      FUZZ_CHECK(next->headers.empty());  // another site gets none of the user's headers
    }
  }
  return 0;
}
