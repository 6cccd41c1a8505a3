#include "json/tree/structure_scan.h"

#include "common/json.h"
#include "text/utf8.h"

namespace ombrix::json::tree {
namespace {

inline bool is_blank(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

// Where a scalar stops: it runs up to a blank, a separator, a closing bracket or a slash.
inline bool ends_scalar(std::uint8_t b) {
  return is_blank(b) || b == ',' || b == '/' || b == ']' || b == '}';
}

ScanError error_at(std::uint64_t offset, const char* message) { return ScanError{offset, message}; }

// A key token's text: decoded as the JSON reader decodes a string; when it is not a valid
// JSON string, the bytes between the quotation marks with invalid UTF-8 repaired.
std::string decode_key(ScanText& text, std::uint64_t quote, std::uint64_t end) {
  std::string token;
  text.append(quote, end - quote, token);
  std::string_view inner(token.data() + 1, token.size() - 2);
  bool plain = true;
  for (char c : inner) plain &= c != '\\' && static_cast<unsigned char>(c) >= 0x20;
  if (plain && text::is_valid_utf8(inner)) return std::string(inner);
  try {
    return Json::parse(token).get<std::string>();
  } catch (const Json::exception&) {
    return text::to_valid_utf8(inner);
  }
}


// Walks a container's bytes one 64-byte block at a time. Quotes, backslashes, brackets,
// commas and slashes come as bit masks; in a block without backslashes the bytes inside
// strings are told apart by a prefix XOR of the quote mask, so only brackets and commas
// outside strings are visited one by one. Blocks with escapes or with a slash outside a
// string (a comment, perhaps) are walked byte by byte over their structural bits.
class ContainerWalk {
 public:
  ContainerWalk(ScanText& text, std::uint64_t opener) : text_(text), opener_(opener) {}

  std::uint64_t count = 0;  // direct children ended so far
  bool done = false;        // the container's own closing bracket was met

  // Walks the direct child that starts at `at` (its first byte) to the comma that ends it,
  // answering the offset just past that comma, or to the container's closing bracket
  // (`done`), answering the offset just past it. The child is counted either way.
  Scanned<std::uint64_t> child_from(std::uint64_t at) {
    const std::uint64_t len = text_.length();
    bool in_string = false;
    bool escaped = false;  // the byte at `at` is escaped (its backslash ended the last block)
    std::uint64_t string_start = 0;
    while (at < len) {
      const std::uint64_t block = at & ~std::uint64_t{63};
      const unsigned from = static_cast<unsigned>(at - block);
      const std::uint64_t above = ~std::uint64_t{0} << from;  // the bits at and after `at`
      std::size_t n = 0;
      const std::uint8_t* p = text_.block_bytes(block, n);
      std::uint64_t m[kClasses];
      text::byte_masks(p, n, kClassBytes, kClasses, m);
      const std::uint64_t quotes = m[0] & above;
      const std::uint64_t escapes = m[1] & above;
      const std::uint64_t opens = (m[2] | m[4]) & above;
      const std::uint64_t closes = (m[3] | m[5]) & above;
      const std::uint64_t commas = m[6] & above;
      const std::uint64_t slashes = m[7] & above;

      std::uint64_t inside = 0;
      if (!escapes && !escaped) {
        inside = prefix_xor(quotes) ^ (in_string ? above : 0);
        if (!(slashes & ~inside)) {
          // The fast road: brackets and commas outside strings, in order.
          std::uint64_t events = (opens | closes | commas) & ~inside;
          while (events) {
            unsigned i = static_cast<unsigned>(__builtin_ctzll(events));
            events &= events - 1;
            std::uint64_t bit = std::uint64_t{1} << i;
            if (opens & bit) {
              ++depth_;
            } else if (closes & bit) {
              if (--depth_ == 0) return finish(block + i + 1, true);
            } else if (depth_ == 1) {
              return finish(block + i + 1, false);
            }
          }
          in_string = (inside >> 63) & 1;
          if (in_string && quotes) string_start = block + 63 - static_cast<unsigned>(__builtin_clzll(quotes));
          at = block + 64;
          continue;
        }
      }

      // The careful road: every structural bit in order, with the string state kept here.
      std::uint64_t bits = quotes | escapes | opens | closes | commas | slashes;
      if (escaped) {
        bits &= ~(std::uint64_t{1} << from);
        escaped = false;
      }
      std::uint64_t resume_at = block + 64;
      while (bits) {
        unsigned i = static_cast<unsigned>(__builtin_ctzll(bits));
        bits &= bits - 1;
        std::uint8_t c = p[i];
        if (in_string) {
          if (c == '"') {
            in_string = false;
          } else if (c == '\\') {
            if (i == 63) escaped = true;
            else bits &= ~(std::uint64_t{1} << (i + 1));
          }
          continue;
        }
        switch (c) {
          case '"':
            in_string = true;
            string_start = block + i;
            break;
          case '{':
          case '[':
            ++depth_;
            break;
          case '}':
          case ']':
            if (--depth_ == 0) return finish(block + i + 1, true);
            break;
          case ',':
            if (depth_ == 1) return finish(block + i + 1, false);
            break;
          case '/':
            if (block + i + 1 < len) {
              std::uint8_t next = i + 1 < n ? p[i + 1] : text_.byte(block + i + 1);
              if (next == '/' || next == '*') {
                auto skipped = skip_json_blanks(text_, block + i);
                if (!skipped) return skipped.error();
                resume_at = skipped.value();
                bits = 0;  // go on after the comment, reading its block afresh
              }
            }
            break;
          default:
            break;  // a backslash outside a string is ordinary content
        }
      }
      at = resume_at;
    }
    if (in_string) return error_at(string_start, "unterminated string");
    return error_at(opener_, "unterminated object or array");
  }

 private:
  static constexpr std::size_t kClasses = 8;
  static constexpr std::uint8_t kClassBytes[kClasses] = {'"', '\\', '{', '}', '[', ']', ',', '/'};

  // Bit i of the answer is the XOR of bits 0..i of x: set inside a string (from its
  // opening quote up to, not including, its closing one).
  static std::uint64_t prefix_xor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }

  std::uint64_t finish(std::uint64_t after, bool closed) {
    ++count;
    done = closed;
    return after;
  }

  ScanText& text_;
  std::uint64_t opener_;
  std::uint64_t depth_ = 1;
};

}  // namespace

std::string_view kind_name(JsonKind kind) {
  switch (kind) {
    case JsonKind::Object: return "object";
    case JsonKind::Array: return "array";
    case JsonKind::String: return "string";
    case JsonKind::Number: return "number";
    case JsonKind::Boolean: return "boolean";
    case JsonKind::Null: return "null";
  }
  return "null";
}

JsonKind kind_of_first_byte(std::uint8_t b) {
  switch (b) {
    case '"': return JsonKind::String;
    case '[': return JsonKind::Array;
    case '{': return JsonKind::Object;
    case 't':
    case 'f': return JsonKind::Boolean;
    case 'n': return JsonKind::Null;
    default: return JsonKind::Number;
  }
}

Scanned<std::uint64_t> skip_json_blanks(ScanText& text, std::uint64_t offset) {
  const std::uint64_t len = text.length();
  while (offset < len) {
    std::uint8_t b = text.byte(offset);
    if (b >= 0x30) return offset;  // the common case: a token starts here
    if (is_blank(b)) {
      ++offset;
      continue;
    }
    if (b != '/' || offset + 1 >= len) return offset;
    std::uint8_t next = text.byte(offset + 1);
    if (next == '/') {
      // Only a line feed ends a line comment, also in a file whose lines end in CR alone.
      std::uint64_t lf = text.find_byte(offset + 2, '\n');
      offset = lf < len ? lf + 1 : len;
    } else if (next == '*') {
      if (len - (offset + 2) < 2) return error_at(offset, "unterminated comment");
      std::uint64_t close = text.find_pair(offset + 2, '*', '/');
      if (close >= len) return error_at(offset, "unterminated comment");
      offset = close + 2;
    } else {
      return offset;
    }
  }
  return len;
}

Scanned<std::uint64_t> find_string_end(ScanText& text, std::uint64_t quote) {
  const std::uint64_t len = text.length();
  std::uint64_t at = quote + 1;
  for (;;) {
    at = text.next_structural(at);
    if (at >= len) return error_at(quote, "unterminated string");
    std::uint8_t b = text.byte(at);
    if (b == '"') return at + 1;
    at += b == '\\' ? 2 : 1;  // an escape takes the byte after it along; other bytes are text
  }
}

Scanned<SkippedValue> skip_json_value(ScanText& text, std::uint64_t offset) {
  const std::uint64_t len = text.length();
  if (offset >= len) return error_at(offset, "unexpected end of file");
  std::uint8_t first = text.byte(offset);
  if (first == '"') {
    auto end = find_string_end(text, offset);
    if (!end) return end.error();
    return SkippedValue{end.value(), std::nullopt};
  }
  if (first == '-' || (first >= '0' && first <= '9') || first == 'f' || first == 'n' || first == 't') {
    std::uint64_t at = offset + 1;
    while (at < len && !ends_scalar(text.byte(at))) ++at;
    return SkippedValue{at, std::nullopt};
  }
  if (first != '{' && first != '[') return error_at(offset, "expected a value");

  // Depth is a counter, not recursion: nesting has no limit. The kinds of brackets are not
  // matched against each other; that is the listing's business.
  ContainerWalk walk(text, offset);
  std::uint64_t at = offset + 1;
  for (;;) {
    // Between direct children: blanks, comments, colons and empty segments until the next
    // child's first byte.
    auto skipped = skip_json_blanks(text, at);
    if (!skipped) return skipped.error();
    at = skipped.value();
    if (at >= len) return error_at(offset, "unterminated object or array");
    std::uint8_t b = text.byte(at);
    if (b == ':' || b == ',') {
      ++at;
      continue;
    }
    if (b == '}' || b == ']') return SkippedValue{at + 1, walk.count};
    // A child with content: walk it to the comma or bracket that ends it.
    auto end = walk.child_from(at);
    if (!end) return end.error();
    if (walk.done) return SkippedValue{end.value(), walk.count};
    at = end.value();
  }
}

std::string node_preview(ScanText& text, std::uint64_t start, std::optional<std::uint64_t> end,
                         std::optional<std::uint64_t> count) {
  std::uint8_t first = start < text.length() ? text.byte(start) : 0;
  if (first == '[') return count && *count == 0 ? "[]" : "[\xE2\x80\xA6]";
  if (first == '{') return count && *count == 0 ? "{}" : "{\xE2\x80\xA6}";
  std::uint64_t stop = end ? *end : text.length();
  std::uint64_t size = stop > start ? stop - start : 0;
  std::string bytes;
  text.append(start, std::min(size, kPreviewBytes), bytes);
  std::string out;
  text::append_valid_utf8(out, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (size > kPreviewBytes) out += "\xE2\x80\xA6";
  return out;
}

Scanned<JsonChildrenPage> list_json_children(ScanText& text, std::uint64_t start, std::optional<std::uint64_t> resume,
                                             std::uint64_t first_index, std::uint64_t limit) {
  const std::uint64_t len = text.length();
  if (start >= len) return error_at(start, "not an object or array");
  const std::uint8_t open = text.byte(start);
  if (open != '{' && open != '[') return error_at(start, "not an object or array");
  const bool object = open == '{';
  const std::uint8_t close = object ? '}' : ']';
  const char* separator_message = object ? "expected `,` or `}`" : "expected `,` or `]`";

  JsonChildrenPage page;
  std::uint64_t index = first_index;
  std::uint64_t at = resume ? *resume : start + 1;
  for (bool resumed = resume.has_value();; resumed = false) {
    auto skipped = skip_json_blanks(text, at);
    if (!skipped) return skipped.error();
    at = skipped.value();
    if (at >= len) return error_at(start, "unterminated object or array");
    std::uint8_t b = text.byte(at);
    if (b == close) return page;
    // A comma before the first child is not skipped: it fails as a missing key or value. A
    // resumed page starts where the previous one stopped, on the first byte of a child, so
    // a comma there is a doubled one and fails as it would have on a single page.
    if (b == ',' && index != 0 && !resumed) {
      auto after = skip_json_blanks(text, at + 1);
      if (!after) return after.error();
      at = after.value();
      if (at < len && text.byte(at) == close) return page;  // one trailing comma is accepted
    }
    // A full page ends here, unless the text ends first: the error the next page would
    // meet belongs to this one, as on a single page of everything.
    if (page.nodes.size() >= limit && at < len) {
      page.next = at;
      return page;
    }

    std::optional<std::string> key;
    if (object) {
      if (at >= len || text.byte(at) != '"') return error_at(at, "expected a key (a string)");
      auto key_end = find_string_end(text, at);
      if (!key_end) return key_end.error();
      key = decode_key(text, at, key_end.value());
      auto colon = skip_json_blanks(text, key_end.value());
      if (!colon) return colon.error();
      at = colon.value();
      if (at >= len || text.byte(at) != ':') return error_at(at, "expected `:` after the key");
      auto value_at = skip_json_blanks(text, at + 1);
      if (!value_at) return value_at.error();
      at = value_at.value();
    }

    auto value = skip_json_value(text, at);
    if (!value) return value.error();
    const SkippedValue& v = value.value();
    JsonTreeNode node;
    node.key = std::move(key);
    node.index = index;
    node.kind = kind_of_first_byte(text.byte(at));
    node.preview = node_preview(text, at, v.end, v.count);
    node.start = at;
    node.end = v.end;
    node.count = v.count;
    page.nodes.push_back(std::move(node));

    auto after = skip_json_blanks(text, v.end);
    if (!after) return after.error();
    std::uint64_t sep = after.value();
    if (sep >= len) return error_at(len, separator_message);
    std::uint8_t s = text.byte(sep);
    if (s != ',' && s != close) return error_at(sep, separator_message);
    ++index;
    at = v.end;
  }
}

Scanned<JsonTreeNode> json_root_node(ScanText& text) {
  const std::uint64_t len = text.length();
  std::uint64_t at = 0;
  if (len > 2 && text.byte(0) == 0xEF && text.byte(1) == 0xBB && text.byte(2) == 0xBF) at = 3;
  auto skipped = skip_json_blanks(text, at);
  if (!skipped) return skipped.error();
  at = skipped.value();
  if (at >= len) return error_at(len, "the file is empty");
  JsonTreeNode node;
  node.start = at;
  node.kind = kind_of_first_byte(text.byte(at));
  if (node.kind == JsonKind::Object || node.kind == JsonKind::Array) {
    node.preview = node.kind == JsonKind::Object ? "{\xE2\x80\xA6}" : "[\xE2\x80\xA6]";
    return node;
  }
  auto value = skip_json_value(text, at);
  if (!value) return value.error();
  node.end = value.value().end;
  node.preview = node_preview(text, at, node.end, std::nullopt);
  return node;
}

}  // namespace ombrix::json::tree
