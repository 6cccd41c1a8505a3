// git_remote's network operations beside the git commands they run (the probe before a check or
// a push included), run directly, against a local bare remote of 20,000 commits: a fetch and a
// quiet "check" that each bring 1,000 new commits, and a push of 1,000 new commits. Then github_repo of a public repository beside one
// curl of the same request to the same loopback server. Prints the ratios against their targets.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files_bench.h"
#include "git/github.h"
#include "git/remotes.h"
#include "http/send.h"
#include "platform/process.h"
#include "support/git_fixture.h"
#include "support/http_server.h"

namespace {

using namespace ombrix;
namespace fs = std::filesystem;

constexpr int kBase = 20'000;
constexpr int kNew = 1'000;
constexpr int kFiles = 100;

// Commits 1..kBase on "base", then kNew more on "main"; each changes one of kFiles files.
std::string history() {
  std::string s;
  for (int c = 1; c <= kBase + kNew; ++c) {
    s += "commit refs/heads/main\ncommitter Bench <b@x> " + std::to_string(1700000000 + c) + " +0000\n";
    std::string msg = "commit " + std::to_string(c) + "\n";
    s += "data " + std::to_string(msg.size()) + "\n" + msg;
    std::string body = "file " + std::to_string(c % kFiles) + " at commit " + std::to_string(c) + "\n";
    s += "M 100644 inline f" + std::to_string(c % kFiles) + ".txt\ndata " + std::to_string(body.size()) + "\n" + body;
    if (c == kBase) s += "reset refs/heads/base\nfrom refs/heads/main\n\n";
  }
  return s;
}

// A program run directly, its output collected the way the runner collects git's.
void run_direct(const std::string& program, const std::vector<std::string>& args) {
  auto out = platform::run_process(platform::ProcessSpec{program, args});
  if (!out || !out->status.success()) {
    std::fprintf(stderr, "%s %s failed: %s\n", program.c_str(), args.empty() ? "" : args.front().c_str(),
                 out ? out->err.c_str() : out.message().c_str());
    std::exit(1);
  }
}

void run_git_direct(const std::vector<std::string>& args) { run_direct("git", args); }

// A git query whose "not set" answer is a failure exit, as the probes before a check get it.
void probe_git_direct(const std::vector<std::string>& args) {
  if (!platform::run_process(platform::ProcessSpec{"git", args})) std::exit(1);
}

void ours(const std::string& root, const std::string& op) {
  auto r = git::run_remote_operation(root, op);
  if (!r) {
    std::fprintf(stderr, "git_remote %s failed: %s\n", op.c_str(), r.message().c_str());
    std::exit(1);
  }
}

// The fastest of nine rounds, each timed after its own fresh preparation, the two sides taking
// turns at going first so that the machine's drift falls on both.
std::pair<double, double> compare(const std::function<void()>& prepare, const std::function<void()>& a,
                                  const std::function<void()>& b) {
  double best_a = 1e100, best_b = 1e100;
  for (int round = 0; round < 9; ++round) {
    for (int side = 0; side < 2; ++side) {
      prepare();
      if ((side + round) % 2 == 0)
        best_a = std::min(best_a, bench::best_of(1, a));
      else
        best_b = std::min(best_b, bench::best_of(1, b));
    }
  }
  return {best_a, best_b};
}

void report(const char* what, double direct, double mine, double target) {
  std::printf("  %-34s git %8.1f ms   git_remote %8.1f ms   ratio %.2f (target <= %.1f)\n", what, direct * 1e3,
              mine * 1e3, mine / direct, target);
}

}  // namespace

int main() {
  testing::GitSandbox sandbox;
  const fs::path dir = sandbox.path();
  auto t0 = std::chrono::steady_clock::now();
  testing::TempRepo seed(dir / "seed");
  seed.git({"fast-import", "--quiet"}, history());
  const std::string full = (dir / "full.git").string(), base = (dir / "base.git").string();
  run_git_direct({"clone", "-q", "--bare", "--single-branch", "--branch", "main", seed.root(), full});
  run_git_direct({"clone", "-q", "--bare", "--single-branch", "--branch", "base", seed.root(), base});
  run_git_direct({"-C", base, "branch", "-q", "-m", "base", "main"});
  run_git_direct({"-C", base, "symbolic-ref", "HEAD", "refs/heads/main"});
  double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("git_remote: a bare remote of %d commits, %d new commits each way (setup %.1f s)\n", kBase, kNew, setup);

  const std::string local = (dir / "local").string();
  const std::string target = (dir / "target.git").string();
  // A clone at 20,000 commits whose origin has 1,000 more.
  auto behind = [&] {
    fs::remove_all(local);
    run_git_direct({"clone", "-q", base, local});
    run_git_direct({"-C", local, "remote", "set-url", "origin", full});
  };
  auto [fetch_git, fetch_ours] = compare(
      behind, [&] { run_git_direct({"-C", local, "fetch", "--all", "--prune"}); }, [&] { ours(local, "fetch"); });
  auto [check_git, check_ours] = compare(
      behind,
      [&] {
        probe_git_direct({"-C", local, "--no-optional-locks", "config", "--get", "core.sshCommand"});
        run_git_direct({"-C", local, "-c", "http.lowSpeedLimit=1000", "-c", "http.lowSpeedTime=20", "-c",
             "core.sshCommand=ssh -o BatchMode=yes -o ConnectTimeout=15", "fetch", "--prune", "--no-tags", "--quiet"});
      },
      [&] { ours(local, "check"); });
  // A clone at 21,000 commits pushing to a remote at 20,000.
  auto ahead = [&] {
    fs::remove_all(local);
    fs::remove_all(target);
    run_git_direct({"clone", "-q", "--bare", base, target});
    run_git_direct({"clone", "-q", full, local});
    run_git_direct({"-C", local, "remote", "set-url", "origin", target});
  };
  auto [push_git, push_ours] = compare(ahead, [&] {
        probe_git_direct({"-C", local, "--no-optional-locks", "rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"});
        run_git_direct({"-C", local, "push"});
      }, [&] { ours(local, "push"); });
  report("fetch (1,000 new commits)", fetch_git, fetch_ours, 1.1);
  report("check (1,000 new commits)", check_git, check_ours, 1.1);
  report("push (1,000 new commits)", push_git, push_ours, 1.1);

  testing::ScopedEnv env;
  for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) env.unset(proxy);
  testing::LoopbackServer server;
  server.route("/repos/octo/hello", [](const testing::ServerRequest&) {
    testing::ServerResponse r;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = R"({"full_name":"octo/hello","clone_url":"https://github.com/octo/hello.git","html_url":"https://github.com/octo/hello","size":120,"private":false})";
    return r;
  });
  git::GithubEndpoints endpoints{git::kGithubWebHost, server.url("")};
  const std::string curl = http::curl_program();
  const std::string address = server.url("/repos/octo/hello");
  constexpr int kLookups = 200;
  auto lookups = [&] {
    for (int i = 0; i < kLookups; ++i) {
      auto repo = git::github_repo(seed.root(), "https://github.com/octo/hello.git", std::nullopt, endpoints);
      if (!repo || !*repo) {
        std::fprintf(stderr, "github_repo failed\n");
        std::exit(1);
      }
    }
  };
  auto curls = [&] {
    for (int i = 0; i < kLookups; ++i)
      run_direct(curl, {"-q", "-sS", "--max-time", "60", "-X", "GET", "-H", "Accept: application/vnd.github+json", "-H",
                        "X-GitHub-Api-Version: 2022-11-28", "-w", "\n%{http_code}", address});
  };
  curls();
  auto [curl_s, ours_s] = compare([] {}, curls, lookups);
  std::printf("  %-34s curl %7.2f ms   github_repo %7.2f ms   ratio %.2f (target <= 1.2)\n",
              "github_repo of a public repository", curl_s * 1e3 / kLookups, ours_s * 1e3 / kLookups, ours_s / curl_s);
  return 0;
}
