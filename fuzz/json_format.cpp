// The JSON text tools on any text: check, minify and pretty mode, strict and with comments.
// The formatter must answer what its exact reader answers (the fast path is only a shortcut),
// the same error in every mode, the same outcome when the text is read a window at a time,
// and outputs that read back as what they came from.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "json/commands.h"
#include "json/tools/fast_path.h"
#include "json/tools/format_json_stream.h"
#include "text/utf8.h"

namespace {

using namespace ombrix;
using namespace ombrix::json;
using fuzz::FuzzInput;
using fuzz::shown;

std::string describe(const JsonToolResult& r) {
  std::string out = r.ok ? "ok" : "failed";
  if (r.output) out += " output=" + shown(*r.output);
  if (r.error) out += " error=" + std::to_string(r.error->line) + ":" + std::to_string(r.error->column) + " " + r.error->message;
  if (r.stripped) out += " stripped";
  return out;
}

bool same(const JsonToolResult& a, const JsonToolResult& b) {
  return a.ok == b.ok && a.output == b.output && a.error == b.error && a.stripped == b.stripped;
}

void check_same(const JsonToolResult& got, const JsonToolResult& want, const char* what, std::string_view text) {
  if (!same(got, want))
    fuzz::fail(what, __FILE__, __LINE__, "text: " + shown(text) + "\ngot:  " + describe(got) + "\nwant: " + describe(want));
}

// A reader over `text` that claims `length` bytes; it delivers what the text has.
TextReader reader_over(std::string_view text, std::uint64_t length) {
  return TextReader{length, [text](std::uint64_t offset, char* dst, std::size_t n) -> std::size_t {
                      if (offset >= text.size()) return 0;
                      std::size_t got = std::min<std::size_t>(n, text.size() - static_cast<std::size_t>(offset));
                      std::memcpy(dst, text.data() + offset, got);
                      return got;
                    }};
}

void check_positions(const JsonToolResult& r, std::string_view text) {
  if (r.ok) {
    FUZZ_CHECK(!r.error);
    return;
  }
  FUZZ_CHECK(r.error && !r.output && !r.stripped);
  if (r.error->line == 0) {
    FUZZ_CHECK(r.error->column == 0);
    return;
  }
  auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  FUZZ_CHECK_MSG(r.error->line <= lines && r.error->column >= 1, describe(r));
}

const char* const kIndents[] = {"  ", "    ", "\t", " "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::uint8_t choice = in.byte();
  bool jsonc = choice & 1;
  std::string indent = kIndents[(choice >> 1) & 3];
  std::size_t window = 64 + static_cast<std::size_t>(in.number(255));
  std::string_view text = in.rest();

  const JsonFormatMode modes[] = {JsonFormatMode::check(), JsonFormatMode::minify(), JsonFormatMode::pretty(indent)};
  JsonToolResult exact[3];
  for (int m = 0; m < 3; ++m) {
    exact[m] = format_json_exact(text, modes[m], jsonc);
    check_same(format_json_stream(text, modes[m], jsonc), exact[m], "the formatter answers what the exact reader answers",
               text);
    check_positions(exact[m], text);
    if (!jsonc) {
      if (auto fast = format_strict_json_fast(text, modes[m])) check_same(*fast, exact[m], "the fast path agrees", text);
      if (m != 0) {
        if (auto answer = format_strict_json_answer(text, modes[m], valid_output_frame()))
          FUZZ_CHECK_MSG(*answer == tool_answer(exact[m]), shown(text) + "\n" + shown(*answer));
      }
    }
  }

  // One reading of the text: the modes differ in what they write, never in what they accept.
  const JsonToolResult& check = exact[0];
  const JsonToolResult& minified = exact[1];
  const JsonToolResult& pretty = exact[2];
  FUZZ_CHECK(!check.output && !check.stripped);
  FUZZ_CHECK_MSG(check.ok == minified.ok && check.error == minified.error, describe(check) + "\n" + describe(minified));
  FUZZ_CHECK_MSG(check.ok == pretty.ok && check.error == pretty.error, describe(check) + "\n" + describe(pretty));

  // A text read a window at a time is checked the same. One that comes short says so, unless
  // an error in what did arrive ends the check first. (The windowed check is for UTF-8 that
  // its caller has already checked, as the commands' texts are.)
  if (text::is_valid_utf8(text)) {
    auto windowed = check_json_text(reader_over(text, text.size()), jsonc, window);
    FUZZ_CHECK_MSG(windowed.ok(), windowed.ok() ? "" : windowed.message());
    check_same(*windowed, check, "a windowed check agrees", text);
    auto short_read = check_json_text(reader_over(text, text.size() + 1), jsonc, window);
    if (short_read) {
      check_same(*short_read, check, "a check that ends early agrees", text);
      FUZZ_CHECK_MSG(!check.ok && check.error->message.rfind("EOF while parsing", 0) != 0, describe(check));
    } else {
      FUZZ_CHECK_MSG(short_read.message() == kTextChangedMessage, short_read.message());
    }
  }

  if (!check.ok) return 0;
  FUZZ_CHECK(minified.output && pretty.output);
  // Minified output is strict JSON and its own minified form.
  auto again = format_json_exact(*minified.output, JsonFormatMode::minify(), false);
  FUZZ_CHECK_MSG(again.ok && again.output == minified.output && !again.stripped,
                 shown(*minified.output) + "\n" + describe(again));
  // Pretty output holds the same document: it minifies to what the text minifies to.
  auto flat = format_json_exact(*pretty.output, JsonFormatMode::minify(), jsonc);
  FUZZ_CHECK_MSG(flat.ok && flat.output == minified.output, shown(*pretty.output) + "\n" + describe(flat));
  // And pretty printing is settled after one pass.
  auto twice = format_json_exact(*pretty.output, JsonFormatMode::pretty(indent), jsonc);
  FUZZ_CHECK_MSG(twice.ok && twice.output == pretty.output, shown(*pretty.output) + "\n" + describe(twice));
  return 0;
}
