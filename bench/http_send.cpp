// http_send through the command table against curl run directly, both against a loopback
// server this benchmark starts: small requests one after another, in rounds that alternate
// between the two so that a busy machine slows both alike, the median round of each given
// per 1,000 requests; then one 1 GiB response streamed to disk while the back end's resident
// memory is sampled.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "files_bench.h"
#include "support/command_harness.h"
#include "support/http_server.h"

using namespace ombrix;

namespace {

// Resident memory of this process in KiB.
long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

Json send(testing::CommandHarness& h, const std::string& url) {
  rpc::Reply r = h.call("http_send", Json{{"id", 1}, {"request", {{"method", "GET"}, {"url", url}, {"headers", Json::array()}}}});
  if (auto* e = std::get_if<rpc::ErrorText>(&r)) {
    std::fprintf(stderr, "http_send failed: %s\n", e->text.c_str());
    std::exit(1);
  }
  return testing::json_of(r);
}

}  // namespace

int main() {
  testing::ScratchDir dir;
  testing::ScopedEnv env;
  std::filesystem::create_directories(dir / "tmp");
  env.set("TMPDIR", (dir / "tmp").string());
  for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) env.unset(proxy);

  testing::LoopbackServer server;
  server.route("/small", [](const testing::ServerRequest&) {
    testing::ServerResponse r;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = R"({"ok":true,"items":[1,2,3]})";
    return r;
  });
  constexpr std::uint64_t kGiB = 1ull << 30;
  server.route("/big", [](const testing::ServerRequest&) {
    testing::ServerResponse r;
    r.headers = {{"Content-Type", "application/octet-stream"}};
    r.stream_bytes = kGiB;
    return r;
  });
  testing::CommandHarness h;
  const std::string small = server.url("/small");
  const std::string direct_out = (dir / "direct.out").string();
  constexpr int kRequests = 200;  // per round
  constexpr int kRounds = 9;

  // Each response file is removed as the interface would after reading it.
  auto ours_small = [&] {
    for (int i = 0; i < kRequests; ++i) std::filesystem::remove(send(h, small)["path"].get<std::string>());
  };
  // The same for curl's own file: each request writes a new one, as http_send does. Writing
  // over one file again and again would cost curl a flush of the old contents on every close
  // (ext4 starts writing a file back when it is truncated and rewritten).
  auto curl_small = [&] {
    for (int i = 0; i < kRequests; ++i) {
      const std::string out = direct_out + "." + std::to_string(i);
      bench::run({"curl", "-q", "-sS", "--compressed", "-o", out, small});
      std::filesystem::remove(out);
    }
  };
  const auto small_rounds = bench::side_by_side(kRounds, bench::Keep::Median, curl_small, ours_small);
  const double per_1000 = 1000.0 / kRequests;
  const double curl_s = small_rounds.direct * per_1000, ours_s = small_rounds.ours * per_1000;
  std::printf("http_send: 1,000 small requests one after another, median of %d alternating rounds\n", kRounds);
  std::printf("  curl run directly      %8.1f ms\n", curl_s * 1e3);
  std::printf("  http_send              %8.1f ms   ratio %.2f (target <= 1.10)\n", ours_s * 1e3, ours_s / curl_s);

  const std::string big = server.url("/big");
  auto t0 = std::chrono::steady_clock::now();
  bench::run({"curl", "-q", "-sS", "--compressed", "-o", direct_out, big});
  double curl_big = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::filesystem::remove(direct_out);

  const long before = rss_kib();
  std::atomic<long> peak{before};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      long now = rss_kib();
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  t0 = std::chrono::steady_clock::now();
  Json answer = send(h, big);
  double ours_big = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  done = true;
  sampler.join();
  if (answer["size"].get<std::uint64_t>() != kGiB) {
    std::fprintf(stderr, "short response: %s\n", answer.dump().c_str());
    return 1;
  }
  std::filesystem::remove(answer["path"].get<std::string>());
  std::printf("http_send: one 1 GiB response streamed to disk\n");
  std::printf("  curl run directly      %8.1f ms\n", curl_big * 1e3);
  std::printf("  http_send              %8.1f ms   ratio %.2f (target <= 1.10)\n", ours_big * 1e3, ours_big / curl_big);
  std::printf("  memory growth          %8.1f MiB           (target < 20 MiB)\n", (peak - before) / 1024.0);
  return 0;
}
