// fs_read_text on a 100 MiB UTF-8 file (detection, statistics, decoding and the packed reply,
// through the command table) against `cat FILE > /dev/null` in the same run.
#include <sys/mman.h>

#include <future>

#include "files_bench.h"
#include "support/command_harness.h"

using namespace ombrix;

int main() {
  testing::ScratchDir dir;
  std::string path = dir / "utf8.txt";
  // Mostly ASCII, with accented letters, CJK and emoji as a source or log file would have.
  std::vector<std::string> words = {"the", "editor", "reads", "files", "quickly", "café", "naïve", "Größe",
                                    "日本語", "测试", "значение", "🙂", "value=42;", "return", "{", "}", "error:",
                                    "2024-05-01T12:00:00Z", "ünïcödé", "→"};
  std::string text = bench::text_of(words, 100 * bench::kMiB);
  testing::write_file(path, text);

  testing::CommandHarness commands;

  std::size_t reply_size = 0;
  auto read_once = [&] {
    rpc::Reply r = commands.call("fs_read_text", Json{{"path", path}});
    if (!std::holds_alternative<rpc::Bytes>(r)) {
      std::fprintf(stderr, "fs_read_text failed: %s\n", std::get<rpc::ErrorText>(r).text.c_str());
      std::exit(1);
    }
    reply_size = std::get<rpc::Bytes>(r).size();
  };

  // What no reader of the whole file can avoid: a fresh buffer of the file's size, filled.
  auto fresh_buffer = [&] {
    std::vector<char> piece(256 * 1024, 'x');
    rpc::Bytes b;
    b.reserve(text.size());
    constexpr std::uintptr_t kHuge = 2u << 20;  // with the huge-page advice that the reader gives too
    auto begin = (reinterpret_cast<std::uintptr_t>(b.data()) + kHuge - 1) & ~(kHuge - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(b.data()) + b.capacity()) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    while (b.size() < text.size()) {
      std::size_t k = std::min(piece.size(), text.size() - b.size());
      b.insert(b.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (b.size() != text.size()) std::exit(1);
  };

  bench::run({"cat", path}, "/dev/null");  // the file is in the page cache from here on
  read_once();
  double cat = bench::best_of(7, [&] { bench::run({"cat", path}, "/dev/null"); });
  double ours = bench::best_of(7, read_once);
  double floor = bench::best_of(7, fresh_buffer);
  if (reply_size < text.size()) {
    std::fprintf(stderr, "short reply\n");
    return 1;
  }
  std::printf("files_read: %zu MiB UTF-8 file\n", text.size() / bench::kMiB);
  std::printf("  cat FILE > /dev/null   %8.1f ms  %8.0f MB/s\n", cat * 1e3, bench::mb_per_s(text.size(), cat));
  std::printf("  fs_read_text           %8.1f ms  %8.0f MB/s\n", ours * 1e3, bench::mb_per_s(text.size(), ours));
  std::printf("  fresh buffer filled    %8.1f ms  %8.0f MB/s  (the memory of the answer alone)\n", floor * 1e3,
              bench::mb_per_s(text.size(), floor));
  std::printf("  throughput ratio fs_read_text / cat = %.2f (target >= 0.33)\n", cat / ours);
  std::printf("  throughput ratio fresh buffer / cat = %.2f (the best any reader could reach here)\n", cat / floor);
  return 0;
}
