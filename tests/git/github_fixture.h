// A loopback server standing in for GitHub's REST interface (the client is pointed at it
// through the loopback-only override), and a stand-in Git Credential Manager that git reaches
// as "credential-manager" and as the credential helper "manager". The stand-in logs each call
// (arguments and GCM_INTERACTIVE) on one line, and what it reads on standard input apart.
#pragma once

#include <string>

#include "git/github_api.h"
#include "remote_fixture.h"
#include "support/http_server.h"

namespace ombrix::testing {

class GithubFixture : public RemoteFixture {
 public:
  GithubFixture() {
    sandbox.env().set("OMBRIX_GITHUB_API", server.url(""));
    sandbox.env().unset("OMBRIX_GITHUB_HOST");
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      sandbox.env().unset(proxy);
    endpoints = git::github_endpoints();
  }

  // Installs the stand-in; its fill answers `token` for any account ("" answers none).
  void install_credential_manager(const std::string& token) {
    write_file(token_file, token);
    write_script(bin / "git-credential-manager",
                 "log='" + gcm_log.string() + "'\n"
                 "echo \"$* GCM_INTERACTIVE=${GCM_INTERACTIVE-unset}\" >> \"$log\"\n"
                 "case \"$1\" in\n"
                 "  --version) echo 2.6.0 ;;\n"
                 "  github)\n"
                 "    case \"$2\" in\n"
                 "      login) echo ' alice ' >> '" + accounts_file.string() + "' ;;\n"
                 "      list) cat '" + accounts_file.string() + "' 2>/dev/null ;;\n"
                 "    esac ;;\n"
                 "  get)\n"
                 "    cat > '" + (sandbox.path() / "gcm.in").string() + "'\n"
                 "    t=$(cat '" + token_file.string() + "')\n"
                 "    [ -n \"$t\" ] && printf 'username=alice\\npassword=%s\\n' \"$t\" ;;\n"
                 "  *) cat > /dev/null ;;\n"
                 "esac\nexit 0\n");
    work.git({"config", "--global", "credential.helper", "manager"});
  }

  std::string gcm_calls() { return read_file(gcm_log); }
  std::string gcm_input() { return read_file(sandbox.path() / "gcm.in"); }

  LoopbackServer server;
  git::GithubEndpoints endpoints;
  std::filesystem::path gcm_log = sandbox.path() / "gcm.log";
  std::filesystem::path token_file = sandbox.path() / "gcm.token";
  std::filesystem::path accounts_file = sandbox.path() / "gcm.accounts";
};

inline ServerResponse json_response(int status, std::string body) {
  ServerResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

}  // namespace ombrix::testing
