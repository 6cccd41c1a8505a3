// JSON format, minify and validate against jq, side by side on one generated document.
//
//   bench_json_format [MB]      (default 300)
//
// Prints the routine's own throughput, the command handlers' times (arguments decoded, the
// answer built, no transport) beside `jq .` and `jq -c .` on the same file, the ratios,
// and the program's peak memory while each handler runs, as a multiple of the input.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "json/commands.h"
#include "json/tools/format_json_stream.h"
#include "rpc/command_table.h"
#include "support/command_harness.h"
#include "timing.h"

// POSIX leaves this declaration to the program. run_tool passes it on, so the child gets this
// process's environment.
extern char** environ;

namespace {

using namespace ombrix;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// ---- data

struct Rng {
  // A fixed seed makes runs of one build generate the same document. It must not be zero: the
  // shifts and XORs below would then return zero for ever.
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Gives 0 to n - 1; n must not be zero. The slight bias of the modulo does not matter for test
  // data.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// Copied into JSON strings as they stand, so a word must not contain a quote, a backslash or a
// control character. The last eight bring multi-byte UTF-8 into the input.
const char* const kWords[] = {"alpha", "beta",  "gamma", "delta", "epsilon", "zeta",   "theta",  "kappa",
                              "omega", "sigma", "lorem", "ipsum", "dolor",   "amet",   "tempor", "magna",
                              "Zürich", "Kraków", "東京",  "naïve", "façade",  "smörgås", "Ελλάδα", "café"};
constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// Appends to the caller's string, which must outlive the generator. document() writes the array
// and calls record() for each element; the private helpers write pieces of a record and leave
// commas and line ends to it.
class Generator {
 public:
  explicit Generator(std::string& out) : out_(out) {}

  // Records of an export: pretty-printed with two spaces, as such files usually are.
  void document(std::size_t target) {
    out_ += "[\n";
    // The size is tested before each record, so the text passes the target by less than one record
    // and the closing lines. A target of 2 or less gives an empty array, which is still valid
    // JSON.
    for (std::uint64_t id = 0; out_.size() < target; ++id) {
      // The comma goes before every record but the first, so none is left hanging before the
      // closing bracket.
      if (id) out_ += ",\n";
      record(id);
    }
    out_ += "\n]\n";
  }

 private:
  void indent(int d) { out_.append(static_cast<std::size_t>(d) * 2, ' '); }
  void key(int d, const char* k) {
    indent(d);
    out_ += '"';
    out_ += k;
    out_ += "\": ";
  }
  void words(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out_ += ' ';
      out_ += kWords[rng_.below(kWordCount)];
    }
  }
  // Mixes the number forms JSON allows: integers, negative decimals, and exponents of either sign.
  // std::to_string writes no leading zeros, so each integer part is valid.
  void number() {
    switch (rng_.below(6)) {
      case 0: out_ += std::to_string(rng_.below(1000000)); break;
      case 1: out_ += '-' + std::to_string(rng_.below(100000)) + '.' + std::to_string(rng_.below(100)); break;
      case 2: out_ += std::to_string(rng_.below(10)) + "." + std::to_string(rng_.below(1000000)) + "e-" + std::to_string(rng_.below(30)); break;
      // 23 fixed digits and one to three more exceed 64 bits and the exact range of a double, so a
      // formatter that keeps the digits has to treat the number as text.
      case 3: out_ += "12345678901234567890123" + std::to_string(rng_.below(1000)); break;
      case 4: out_ += "0." + std::to_string(rng_.below(100000000)); break;
      default: out_ += std::to_string(rng_.below(1000)) + "E+" + std::to_string(rng_.below(9)); break;
    }
  }
  void record(std::uint64_t id) {
    out_ += "  {\n";
    key(2, "id"); out_ += std::to_string(id); out_ += ",\n";
    key(2, "guid"); out_ += '"';
    char buf[40];
    // The text is 8 + 1 + 4 + 1 + 4 + 1 + 12 = 31 characters, which fits the buffer with its
    // terminator. The casts match %llx where std::uint64_t is a plain unsigned long.
    std::snprintf(buf, sizeof buf, "%08llx-%04llx-4%03llx-%012llx", (unsigned long long)(rng_.next() & 0xffffffff),
                  (unsigned long long)rng_.below(0x10000), (unsigned long long)rng_.below(0x1000),
                  (unsigned long long)(rng_.next() & 0xffffffffffffull));
    out_ += buf; out_ += "\",\n";
    key(2, "name"); out_ += '"'; words(2); out_ += "\",\n";
    key(2, "active"); out_ += rng_.below(2) ? "true" : "false"; out_ += ",\n";
    key(2, "balance"); number(); out_ += ",\n";
    key(2, "tags"); out_ += '[';
    // n is drawn once, before the loop, so the bound stays fixed while the body draws more
    // numbers. Zero gives "[]".
    for (std::size_t i = 0, n = rng_.below(5); i < n; ++i) {
      if (i) out_ += ", ";
      out_ += '"'; out_ += kWords[rng_.below(kWordCount)]; out_ += '"';
    }
    out_ += "],\n";
    key(2, "address"); out_ += "{\n";
    key(3, "street"); out_ += '"'; out_ += std::to_string(rng_.below(999)); out_ += ' '; words(2); out_ += "\",\n";
    key(3, "city"); out_ += '"'; words(1); out_ += "\",\n";
    key(3, "geo"); out_ += "[\n";
    indent(4); number(); out_ += ",\n";
    indent(4); number(); out_ += "\n";
    indent(3); out_ += "]\n";
    indent(2); out_ += "},\n";
    key(2, "notes"); out_ += '"'; words(3 + rng_.below(12));
    // About a third of the records get escapes. The doubled backslashes put the escapes themselves
    // into the document, including a surrogate pair, followed by the same kind of character as raw
    // UTF-8.
    if (rng_.below(3) == 0) out_ += " \\\"quoted\\\" \\\\ tab\\t \\u00e9 \\ud83d\\ude00 😀\\n";
    out_ += "\",\n";
    key(2, "history"); out_ += '[';
    std::size_t events = rng_.below(4);
    for (std::size_t i = 0; i < events; ++i) {
      // The first event opens a new line after the bracket and later ones follow a comma. With no
      // events, neither this nor the closing indent runs, and the array stays "[]" on one line.
      out_ += i ? ",\n" : "\n";
      indent(3); out_ += "{\n";
      key(4, "t"); out_ += std::to_string(1700000000000ull + rng_.below(100000000000ull)); out_ += ",\n";
      key(4, "event"); out_ += '"'; words(1); out_ += "\",\n";
      key(4, "ok"); out_ += rng_.below(2) ? "true" : "false"; out_ += ",\n";
      key(4, "extra"); out_ += rng_.below(2) ? "null" : "{}"; out_ += '\n';
      indent(3); out_ += '}';
    }
    if (events) { out_ += '\n'; indent(2); }
    out_ += "],\n";
    key(2, "meta"); out_ += "null\n";
    out_ += "  }";
  }

  std::string& out_;
  Rng rng_;
};

// ---- measuring

std::uint64_t peak_rss_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The kernel gives the peak resident size in KiB; stoull skips the padding before the number and
  // stops at the unit. The result is 0 if the line is not found.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// On Linux, writing 5 here sets the peak back to the current resident size. That still includes
// the input text, so a handler's peak counts the document as well as what the handler adds.
void reset_peak_rss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The defaults stand for a program that could not be started or waited for; the time is meaningful
// only once wait4 has succeeded.
struct ToolRun {
  double seconds = -1;
  bool ok = false;
  std::uint64_t max_rss = 0;
};

// Runs a program with its output thrown away, as a user would pipe it.
ToolRun run_tool(std::vector<std::string> argv) {
  ToolRun run;
  std::vector<char*> args;
  // These pointers lead into argv's own strings, so argv must stay unchanged until the spawn. The
  // list has to end with a null pointer.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // An empty standard input keeps the program from waiting on the terminal. Standard error is left
  // alone, so its messages still show.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  auto t0 = Clock::now();
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself. A program that is not installed ends up here,
  // with ok still false.
  if (rc != 0) return run;
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, so the two jq runs do not mix their peaks.
  // ru_maxrss is in KiB on Linux.
  if (wait4(pid, &status, 0, &usage) < 0) return run;
  run.seconds = seconds_since(t0);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.max_rss = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  return run;
}

using bench::best_of;

// Megabytes are decimal: 300,000,000 bytes in 0.25 s make 1,200 MB/s.
double mb_per_s(std::size_t bytes, double s) { return static_cast<double>(bytes) / 1e6 / s; }

int failures = 0;
// Counts the misses in failures, which decides the exit status at the end of main.
void verdict(const char* what, bool pass, const std::string& detail) {
  std::printf("  %-44s %s  (%s)\n", what, pass ? "PASS" : "FAIL", detail.c_str());
  if (!pass) ++failures;
}
std::string fixed(double v, int digits = 1) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300;
  const std::size_t target = megabytes * 1000 * 1000;

  testing::ScratchDir dir;
  std::filesystem::path file = dir / "data.json";

  // The document is generated, written for jq, and moved into the request's argument object
  // without a copy: the text the handlers see is the only one in memory.
  Json payload = Json::object();
  {
    std::string text;
    // The extra 1 MiB takes the record that crosses the target. Without it the string could regrow
    // there and briefly hold two copies of the document.
    text.reserve(target + (1 << 20));
    Generator(text).document(target);
    // The temporary stream closes at the end of this statement, so the file is complete before jq
    // reads it.
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    payload["text"] = std::move(text);
  }
  const std::string& text = payload["text"].get_ref<const std::string&>();
  // Taken here because the text is later moved out of payload and back; the reports after that
  // need only its length.
  const std::size_t n = text.size();
  std::printf("bench_json_format: %.1f MB of pretty-printed JSON records in %s\n", static_cast<double>(n) / 1e6,
              file.c_str());

  // ---- the routine alone
  using json::format_json_stream;
  using json::JsonFormatMode;
  std::string minified;
  // A rejected document aborts the run, since stopping early would look like high speed.
  double check_s = best_of(5, [&] { if (!format_json_stream(text, JsonFormatMode::check(), false).ok) std::abort(); });
  double minify_s = best_of(5, [&] {
    auto r = format_json_stream(text, JsonFormatMode::minify(), true);
    if (!r.ok) std::abort();
    // Keeps the last run's output for the minified measurements below, without a copy.
    minified = std::move(*r.output);
  });
  double pretty_s = best_of(5, [&] { if (!format_json_stream(text, JsonFormatMode::pretty("  "), true).ok) std::abort(); });
  std::printf("routine alone (best of 5):\n");
  std::printf("  validate %.3f s  %7.0f MB/s\n", check_s, mb_per_s(n, check_s));
  std::printf("  minify   %.3f s  %7.0f MB/s\n", minify_s, mb_per_s(n, minify_s));
  std::printf("  pretty   %.3f s  %7.0f MB/s\n", pretty_s, mb_per_s(n, pretty_s));
  {
    // For information: the same content without whitespace, the densest form of tokens.
    std::size_t m = minified.size();
    // These rates divide by m, the minified size, so they are per byte of this denser input and
    // not of the original.
    double c = best_of(3, [&] { format_json_stream(minified, JsonFormatMode::check(), false); });
    double mi = best_of(3, [&] { format_json_stream(minified, JsonFormatMode::minify(), true); });
    double pr = best_of(3, [&] { format_json_stream(minified, JsonFormatMode::pretty("  "), true); });
    std::printf("  (minified input, %.1f MB: validate %.0f MB/s, minify %.0f MB/s, pretty %.0f MB/s)\n",
                static_cast<double>(m) / 1e6, mb_per_s(m, c), mb_per_s(m, mi), mb_per_s(m, pr));
    // Swapping with an empty string gives the memory back, where clear() would keep the capacity.
    // The text would otherwise count in every handler's peak below.
    std::string().swap(minified);
  }

  // ---- the command handlers, as the dispatcher runs them
  rpc::CommandTable table;
  json::register_commands(table);
  testing::CommandHarness commands(std::move(table));

  struct HandlerRun {
    double seconds;
    std::uint64_t peak;
    std::size_t answer;
  };
  // Runs one registered command and measures it. The peak is reset just before the call and read
  // just after it, outside the timed span. args comes by reference so that the caller can take the
  // text back afterwards.
  auto handler = [&](const char* name, rpc::Payload& args) {
    const rpc::CommandSpec* spec = commands.table.find(name);
    reset_peak_rss();
    auto t0 = Clock::now();
    rpc::Reply reply = spec->run(commands.ctx, args);
    double s = seconds_since(t0);
    std::uint64_t peak = peak_rss_bytes();
    const auto* raw = std::get_if<rpc::RawJson>(&reply);
    // The prefix is 11 characters long. Comparing only these avoids parsing an answer that may be
    // as large as the document.
    if (!raw || raw->text.compare(0, 11, "{\"ok\":true,") != 0) {
      std::printf("%s failed\n", name);
      std::exit(1);
    }
    // Only the answer's size is kept; the reply itself is released on return, before the next
    // handler runs.
    return HandlerRun{s, peak, raw->text.size()};
  };
  rpc::Payload format_args = Json::object();
  // Two spaces, the same indent as in the routine's own pretty run above.
  std::get<Json>(format_args)["indent"] = 2;
  // The handlers read the text where it lies; the other keys are small.
  auto with_text = [&](rpc::Payload extra) {
    Json& object = std::get<Json>(extra);
    // Moves the only copy out of payload, so it must be moved back after the handler and before
    // the next call of with_text.
    object["text"] = std::move(payload["text"]);
    return extra;
  };
  rpc::Payload pretty_args = with_text(std::move(format_args));
  HandlerRun pretty_run = handler("json_format", pretty_args);
  // Takes the text back for the next command. Without this step json_minify would be measured on
  // no document at all.
  payload["text"] = std::move(std::get<Json>(pretty_args)["text"]);
  rpc::Payload minify_args = with_text(Json::object());
  HandlerRun minify_run = handler("json_minify", minify_args);
  payload["text"] = std::move(std::get<Json>(minify_args)["text"]);
  rpc::Payload validate_args = with_text(Json::object());
  HandlerRun validate_run = handler("json_validate", validate_args);
  payload["text"] = std::move(std::get<Json>(validate_args)["text"]);

  // ---- jq on the same file
  ToolRun jq_pretty = run_tool({"jq", ".", file.string()});
  // jq's time covers starting the process and reading the file, while the handlers begin with the
  // text already in memory.
  ToolRun jq_compact = run_tool({"jq", "-c", ".", file.string()});

  std::printf("command handlers (arguments decoded, answer built) beside jq:\n");
  std::printf("  json_format   %.3f s  peak %.2fx input  answer %.1f MB   jq .     %.2f s (%s, peak %.0f MB)\n",
              pretty_run.seconds, static_cast<double>(pretty_run.peak) / static_cast<double>(n),
              static_cast<double>(pretty_run.answer) / 1e6, jq_pretty.seconds, jq_pretty.ok ? "ok" : "failed",
              static_cast<double>(jq_pretty.max_rss) / 1e6);
  std::printf("  json_minify   %.3f s  peak %.2fx input  answer %.1f MB   jq -c .  %.2f s (%s, peak %.0f MB)\n",
              minify_run.seconds, static_cast<double>(minify_run.peak) / static_cast<double>(n),
              static_cast<double>(minify_run.answer) / 1e6, jq_compact.seconds, jq_compact.ok ? "ok" : "failed",
              static_cast<double>(jq_compact.max_rss) / 1e6);
  std::printf("  json_validate %.3f s  peak %.2fx input\n", validate_run.seconds,
              static_cast<double>(validate_run.peak) / static_cast<double>(n));

  // 5 s for jq and 0.1 s for the handler give 50x. A failed jq gives 0, so its speed target is
  // reported as missed and not worked out from a meaningless time.
  double pretty_ratio = jq_pretty.ok ? jq_pretty.seconds / pretty_run.seconds : 0;
  double minify_ratio = jq_compact.ok ? jq_compact.seconds / minify_run.seconds : 0;
  std::printf("targets:\n");
  verdict("json_format >= 25x faster than jq .", pretty_ratio >= 25, fixed(pretty_ratio) + "x");
  verdict("json_minify >= 25x faster than jq -c .", minify_ratio >= 25, fixed(minify_ratio) + "x");
  // The peak includes the input, so for 300 MB the whole process must stay below 900 MB: the
  // document and less than twice its size on top.
  verdict("json_format memory < 3x input", static_cast<double>(pretty_run.peak) < 3.0 * static_cast<double>(n),
          fixed(static_cast<double>(pretty_run.peak) / static_cast<double>(n), 2) + "x");
  verdict("json_minify memory < 3x input", static_cast<double>(minify_run.peak) < 3.0 * static_cast<double>(n),
          fixed(static_cast<double>(minify_run.peak) / static_cast<double>(n), 2) + "x");
  // The three throughput targets use the routine's own times, not those of the handlers.
  verdict("validate >= 1000 MB/s", mb_per_s(n, check_s) >= 1000, fixed(mb_per_s(n, check_s), 0) + " MB/s");
  verdict("minify >= 700 MB/s", mb_per_s(n, minify_s) >= 700, fixed(mb_per_s(n, minify_s), 0) + " MB/s");
  verdict("pretty >= 500 MB/s", mb_per_s(n, pretty_s) >= 500, fixed(mb_per_s(n, pretty_s), 0) + " MB/s");
  // A missed target makes the exit status 1, so a script can tell; a jq that did not run counts as
  // a miss too.
  return failures == 0 ? 0 : 1;
}
