// What a credential helper prints for git's "fill": the token is the rest of the first
// "password=" line. A token taken must be one that can go into curl's configuration as it
// stands, and the text kept for "approve" and "reject" must end the request properly.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "git/github_api.h"
#include "git/github_credentials.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix::git;
  const std::string out(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(!pick_token(out, false));
  auto got = pick_token(out, true);
  if (!got) return 0;
  FUZZ_CHECK(usable_token(got->token));
  FUZZ_CHECK(got->credential_text.size() >= 2);
  FUZZ_CHECK(got->credential_text.compare(got->credential_text.size() - 2, 2, "\n\n") == 0);
  FUZZ_CHECK(got->credential_text.find("password=" + got->token) != std::string::npos);
  FUZZ_CHECK(ombrix::text::is_valid_utf8(got->credential_text));
  return 0;
}
