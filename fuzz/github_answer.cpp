// What curl hands back from GitHub's REST interface: the body and the status line that "-w"
// appends, read into an outcome, then the repository record and the refusal message taken
// from the body. Whatever the bytes: a response has a status that is neither 0 nor 401, a
// failure reads "could not reach GitHub: ...", and the record is valid UTF-8 JSON in its order.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "git/github_api.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  using namespace ombrix::git;
  fuzz::FuzzInput in(data, size);
  const bool exit_ok = in.flag();
  const std::string err(in.piece(64));
  const std::string out(in.rest());

  ApiOutcome got = read_api_output(out, exit_ok, err);
  if (auto* e = std::get_if<Error>(&got)) {
    FUZZ_CHECK(e->message.rfind("could not reach GitHub: ", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(exit_ok);
  if (std::holds_alternative<ApiUnauthorised>(got)) return 0;
  const auto& r = std::get<ApiResponse>(got);
  FUZZ_CHECK(r.status != 0 && r.status != 401);
  for (bool existed : {true, false}) {
    GithubRepo repo = github_repo_from_json(r.body, existed);
    FUZZ_CHECK(existed || repo.empty);
    std::string shown = repo.to_json().dump();
    FUZZ_CHECK(text::is_valid_utf8(shown));
    FUZZ_CHECK(shown.rfind("{\"fullName\":", 0) == 0);
  }
  FUZZ_CHECK(text::is_valid_utf8(github_error_message(r.body)));
  return 0;
}
