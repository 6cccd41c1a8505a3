// Saving 100 MiB of text through write_text_atomic and through fs_write_text against
// `cp FILE OUT && sync` in the same run.
#include <future>

#include "files/save.h"
#include "files_bench.h"
#include "support/command_harness.h"

using namespace ombrix;

int main() {
  testing::ScratchDir dir;
  std::vector<std::string> words = {"the", "editor", "saves", "files", "safely", "café", "naïve", "日本語", "🙂",
                                    "value=42;", "return", "{", "}"};
  std::string text = bench::text_of(words, 100 * bench::kMiB);
  std::string source = dir / "source.txt";
  testing::write_file(source, text);
  // Flushes the 100 MiB source first; otherwise the sync inside the first timed cp would also pay
  // for writing it out.
  bench::run({"sync"});

  double cp = bench::best_of(5, [&] {
    // The paths travel as quoted $0 and $1 of the inline script, so the shell does not split or
    // expand them.
    bench::run({"sh", "-c", "cp \"$0\" \"$1\" && sync", source, dir / "cp-out.txt"});
  });

  std::string target = dir / "saved.txt";
  // With a file already at the target, the first timed save replaces one, just as the later ones
  // do.
  testing::write_file(target, "old content");
  bench::run({"sync"});
  double save = bench::best_of(5, [&] {
    auto r = files::write_text_atomic(target, text, files::WriteOptions{});
    if (!r) {
      std::fprintf(stderr, "save failed: %s\n", r.message().c_str());
      std::exit(1);
    }
  });

  testing::CommandHarness commands;
  // The page's arguments arrive parsed and are handed over, not copied.
  std::vector<Json> calls;
  // One argument set per timed call, built beforehand so that copying the text into it is not
  // timed; together they hold about 500 MiB. There must be at least as many as best_of makes runs,
  // since back() on an empty vector is undefined.
  for (int i = 0; i < 5; ++i) calls.push_back(Json{{"path", target}, {"content", text}, {"options", {{"encoding", "utf-8"}}}});
  double command = bench::best_of(5, [&] {
    Json args = std::move(calls.back());
    calls.pop_back();
    rpc::Reply r = commands.call("fs_write_text", std::move(args));
    if (!std::holds_alternative<Json>(r)) {
      std::fprintf(stderr, "fs_write_text failed\n");
      std::exit(1);
    }
  });

  std::printf("files_save: %zu MiB UTF-8 text\n", text.size() / bench::kMiB);
  std::printf("  cp FILE OUT && sync    %8.1f ms\n", cp * 1e3);
  std::printf("  write_text_atomic      %8.1f ms  ratio %.2f (target <= 1.5)\n", save * 1e3, save / cp);
  std::printf("  fs_write_text command  %8.1f ms  ratio %.2f (arguments already decoded from the page's JSON)\n",
              command * 1e3, command / cp);
  return 0;
}
