// A remote's address, as the user or a cloned repository's configuration wrote it, read for
// the GitHub repository it names. An owner and name found must pass the rules that keep them
// safe inside a request path, and the plain HTTPS address of that pair must read back the same.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "git/github_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix::git;
  const std::string url(reinterpret_cast<const char*>(data), size);
  auto got = parse_github_remote(url, kGithubWebHost);
  if (!got) return 0;
  FUZZ_CHECK(valid_owner(got->owner));
  FUZZ_CHECK(valid_repo_name(got->name));
  FUZZ_CHECK(url.find(kGithubWebHost) != std::string::npos);
  // A name ending in ".git" loses it once more when read again; any other reads the same.
  if (got->name.size() >= 4 && got->name.compare(got->name.size() - 4, 4, ".git") == 0) return 0;
  auto again = parse_github_remote("https://github.com/" + got->owner + "/" + got->name, kGithubWebHost);
  FUZZ_CHECK(again && again->owner == got->owner && again->name == got->name);
  return 0;
}
