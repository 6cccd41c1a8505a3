// The structure scanner on any bytes: no read outside the text, every answer inside it, the
// same answers in memory and through small read windows, paging that agrees with one whole
// page, counts that agree with complete listings, and keys and previews in valid UTF-8.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "json/tree/structure_scan.h"
#include "text/utf8.h"

namespace {

using namespace ombrix::json::tree;
using ombrix::fuzz::FuzzInput;
using ombrix::fuzz::shown;

struct Windowed {
  explicit Windowed(std::string_view bytes, std::size_t window)
      : text(
            bytes.size(),
            [bytes](std::uint64_t offset, void* dst, std::size_t n) {
              std::size_t got = offset >= bytes.size() ? 0 : std::min<std::size_t>(n, bytes.size() - offset);
              std::memcpy(dst, bytes.data() + offset, got);
              return got;
            },
            window) {}
  ScanText text;
};

// The container rule read literally, one byte at a time: what the block-wise walk must
// answer on any bytes.
Scanned<SkippedValue> reference_skip(ScanText& t, std::uint64_t o) {
  const std::uint64_t len = t.length();
  if (o >= len || (t.byte(o) != '{' && t.byte(o) != '[')) return skip_json_value(t, o);
  std::uint64_t depth = 1, count = 0, at = o + 1;
  bool content = false;
  while (at < len) {
    std::uint8_t c = t.byte(at);
    if (c == '"') {
      content |= depth == 1;
      auto end = find_string_end(t, at);
      if (!end) return end.error();
      at = end.value();
    } else if (c == '/' && at + 1 < len && (t.byte(at + 1) == '/' || t.byte(at + 1) == '*')) {
      auto end = skip_json_blanks(t, at);
      if (!end) return end.error();
      at = end.value();
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || (depth == 1 && c == ':')) {
      ++at;
    } else if (c == '{' || c == '[') {
      content |= depth == 1;
      ++depth;
      ++at;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return SkippedValue{at + 1, count + (content ? 1 : 0)};
      ++at;
    } else if (c == ',' && depth == 1) {
      count += content ? 1 : 0;
      content = false;
      ++at;
    } else {
      content |= depth == 1;
      ++at;
    }
  }
  return ombrix::json::tree::ScanError{o, "unterminated object or array"};
}

std::string shown_skip(const Scanned<SkippedValue>& r) {
  if (!r) return r.error().message + " @" + std::to_string(r.error().offset);
  return std::to_string(r.value().end) + (r.value().count ? "/" + std::to_string(*r.value().count) : "");
}

std::string describe(const Scanned<JsonChildrenPage>& r) {
  if (!r) return "error " + r.error().message + " @" + std::to_string(r.error().offset);
  std::string out;
  for (const auto& n : r.value().nodes)
    out += std::to_string(n.index) + ":" + n.key.value_or("-") + "=" + n.preview + "@" + std::to_string(n.start) + ";";
  return out + " next " + (r.value().next ? std::to_string(*r.value().next) : "-");
}

// The preview a node must carry: a container shows its brackets (empty ones when it is known
// to have no child); a scalar shows its first kPreviewBytes bytes, each invalid sequence as
// U+FFFD, and an ellipsis when it is longer. One invalid byte becomes three, so a preview may
// hold up to three times kPreviewBytes and the ellipsis.
std::string expected_preview(const JsonTreeNode& n, std::string_view text) {
  if (n.kind == JsonKind::Object) return n.count && *n.count == 0 ? "{}" : "{\xE2\x80\xA6}";
  if (n.kind == JsonKind::Array) return n.count && *n.count == 0 ? "[]" : "[\xE2\x80\xA6]";
  std::uint64_t stop = n.end ? *n.end : text.size();
  std::uint64_t size = stop - n.start;
  std::string out = ombrix::text::to_valid_utf8(text.substr(n.start, std::min(size, kPreviewBytes)));
  if (size > kPreviewBytes) out += "\xE2\x80\xA6";
  return out;
}

void check_node(const JsonTreeNode& n, std::uint64_t length, std::string_view text) {
  FUZZ_CHECK_MSG(n.start < length, shown(text));
  FUZZ_CHECK(!n.end || (*n.end > n.start && *n.end <= length));
  FUZZ_CHECK(ombrix::text::is_valid_utf8(n.preview));
  FUZZ_CHECK(!n.key || ombrix::text::is_valid_utf8(*n.key));
  FUZZ_CHECK(n.preview.size() <= 3 * kPreviewBytes + 3);
  FUZZ_CHECK_MSG(n.preview == expected_preview(n, text), shown(n.preview) + " in " + shown(text));
}

// Lists every child of the container at `start`, `limit` at a time, and checks the pages
// against one page of everything and the container's count.
void walk(ScanText& mem, ScanText& win, std::uint64_t start, std::uint64_t limit, std::string_view text,
          int& budget) {
  if (--budget < 0) return;
  auto whole = list_json_children(mem, start, std::nullopt, 0, 5000);
  FUZZ_CHECK_MSG(describe(whole) == describe(list_json_children(win, start, std::nullopt, 0, 5000)), shown(text));
  std::vector<JsonTreeNode> paged;
  std::optional<std::uint64_t> resume;
  std::optional<ombrix::json::tree::ScanError> failed;
  for (int pages = 0; pages < 5000; ++pages) {
    auto page = list_json_children(mem, start, resume, paged.size(), limit);
    FUZZ_CHECK(describe(page) == describe(list_json_children(win, start, resume, paged.size(), limit)));
    if (!page) {
      failed = page.error();
      break;
    }
    FUZZ_CHECK(page.value().nodes.size() <= limit);
    for (auto& n : page.value().nodes) paged.push_back(std::move(n));
    if (!page.value().next) break;
    FUZZ_CHECK(page.value().nodes.size() == limit);
    FUZZ_CHECK(*page.value().next > start && *page.value().next < mem.length());
    resume = page.value().next;
  }
  if (whole) {
    FUZZ_CHECK_MSG(!failed && paged == whole.value().nodes, shown(text));
    // Counting is tolerant where listing is strict, never the other way round: on text the
    // listing accepts, both see the same children. A misspelt scalar may hold a quote or an
    // opening bracket, which the listing steps over and the count reads as a string or a
    // container; such text is malformed, and there the two may differ.
    bool plain_scalars = true;
    for (const auto& n : paged)
      if (!n.count && n.kind != JsonKind::String) {
        std::string_view bytes = text.substr(n.start, *n.end - n.start);
        plain_scalars &= bytes.find_first_of("\"[{") == std::string_view::npos;
      }
    auto skipped = skip_json_value(mem, start);
    if (plain_scalars) {
      FUZZ_CHECK_MSG(skipped && skipped.value().count && *skipped.value().count == paged.size(),
                     "start " + std::to_string(start) + " skip " + shown_skip(skipped) + " whole " + describe(whole) +
                         " in " + shown(text));
    }
  } else {
    FUZZ_CHECK_MSG(failed && *failed == whole.error(),
                   "start " + std::to_string(start) + " limit " + std::to_string(limit) + " whole: " + describe(whole) +
                       " paged: " + (failed ? failed->message + " @" + std::to_string(failed->offset) : "no error") +
                       " after " + std::to_string(paged.size()) + " in " + shown(text));
  }
  for (std::size_t i = 0; i < paged.size(); ++i) {
    const auto& n = paged[i];
    check_node(n, mem.length(), text);
    FUZZ_CHECK(n.index == i);
    auto child = skip_json_value(mem, n.start);
    FUZZ_CHECK(child && child.value().end == n.end && child.value().count == n.count);
    if (n.count) walk(mem, win, n.start, limit, text, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::size_t window = 64 * (1 + in.number(3));
  std::uint64_t limit = 1 + in.number(7);
  std::uint64_t probe = in.number(255);
  std::string owned(in.rest());  // its own allocation, so ASan sees any read past the end
  std::string_view text = owned;

  ScanText mem(text);
  Windowed win(text, window);
  auto root = json_root_node(mem);
  auto root_w = json_root_node(win.text);
  FUZZ_CHECK(root.ok() == root_w.ok());
  if (root) {
    FUZZ_CHECK(root.value() == root_w.value());
    check_node(root.value(), text.size(), text);
    int budget = 64;
    if (!root.value().end) walk(mem, win.text, root.value().start, limit, text, budget);
  } else {
    FUZZ_CHECK(root.error() == root_w.error());
    FUZZ_CHECK(root.error().offset <= text.size());
  }
  // A skip from any offset stays inside the text and agrees across the two readers.
  if (!text.empty()) {
    std::uint64_t at = probe % text.size();
    auto a = skip_json_value(mem, at);
    auto b = skip_json_value(win.text, at);
    FUZZ_CHECK(a.ok() == b.ok());
    FUZZ_CHECK_MSG(shown_skip(a) == shown_skip(reference_skip(mem, at)),
                   "at " + std::to_string(at) + ": " + shown_skip(a) + " vs " + shown_skip(reference_skip(mem, at)) +
                       " in " + shown(text));
    std::size_t first = text.find_first_of("[{");
    if (first != std::string_view::npos)
      FUZZ_CHECK_MSG(shown_skip(skip_json_value(mem, first)) == shown_skip(reference_skip(mem, first)), shown(text));
    if (a) FUZZ_CHECK(a.value() == b.value() && a.value().end > at && a.value().end <= text.size());
    auto blanks = skip_json_blanks(mem, at);
    FUZZ_CHECK(!blanks || (blanks.value() >= at && blanks.value() <= text.size()));
  }
  return 0;
}
