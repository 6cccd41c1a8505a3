#include "bigfile/text/codec.h"

#include <cstring>
#include <optional>

namespace ombrix::bigfile {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void put_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One step of the WHATWG UTF-8 decoder from p[i]: answers the length of a valid sequence
// starting there, or 0 with `bad` = the length of the maximal invalid subsequence.
std::size_t utf8_sequence(const std::uint8_t* p, std::size_t n, std::size_t i, std::size_t* bad) {
  std::uint8_t b = p[i];
  if (b < 0x80) return 1;
  std::size_t need;
  std::uint8_t lower = 0x80, upper = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lower = 0xA0;
    if (b == 0xED) upper = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lower = 0x90;
    if (b == 0xF4) upper = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= n) {
      *bad = k;
      return 0;
    }
    std::uint8_t c = p[i + k];
    if (c < lower || c > upper) {
      *bad = k;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs eight bytes at a time.
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    std::size_t len = utf8_sequence(p, n, i, &bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool append_utf8_lossy(std::string& out, const std::uint8_t* p, std::size_t n) {
  bool replaced = false;
  std::size_t i = 0;
  std::size_t run = 0;  // start of the valid run not yet copied
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    std::size_t len = utf8_sequence(p, n, i, &bad);
    if (len) {
      i += len;
      continue;
    }
    out.append(reinterpret_cast<const char*>(p + run), i - run);
    out.append(kReplacement);
    replaced = true;
    i += bad;
    run = i;
  }
  out.append(reinterpret_cast<const char*>(p + run), n - run);
  return replaced;
}

bool append_utf16_lossy(std::string& out, const std::uint8_t* p, std::size_t n, bool big_endian) {
  bool replaced = false;
  std::optional<std::uint32_t> lead;  // a pending lead surrogate
  auto unit_at = [&](std::size_t i) -> std::uint32_t {
    return big_endian ? (std::uint32_t(p[i]) << 8) | p[i + 1] : (std::uint32_t(p[i + 1]) << 8) | p[i];
  };
  std::size_t i = 0;
  for (; i + 1 < n; i += 2) {
    std::uint32_t u = unit_at(i);
    if (lead) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        put_code_point(out, 0x10000 + ((*lead - 0xD800) << 10) + (u - 0xDC00));
        lead.reset();
        continue;
      }
      out.append(kReplacement);
      replaced = true;
      lead.reset();
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      lead = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      out.append(kReplacement);
      replaced = true;
    } else {
      put_code_point(out, u);
    }
  }
  if (lead || i < n) {
    // A lead surrogate or a lone byte at the end: one replacement (the decoder's end of queue).
    out.append(kReplacement);
    replaced = true;
  }
  return replaced;
}

std::string encode_for_document(std::string_view encoding, std::string_view text) {
  TextKind kind = text_kind_for(encoding);
  if (kind == TextKind::Bytes) return std::string(text);
  std::string decoded;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  // The text comes from the page as UTF-8; anything invalid is encoded as U+FFFD.
  if (!is_valid_utf8(p, text.size())) {
    append_utf8_lossy(decoded, p, text.size());
    text = decoded;
    p = reinterpret_cast<const std::uint8_t*>(text.data());
  }
  std::string out;
  out.reserve(text.size() * 2);
  bool be = kind == TextKind::Utf16Be;
  auto put_unit = [&](std::uint32_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    if (be) {
      out.push_back(hi);
      out.push_back(lo);
    } else {
      out.push_back(lo);
      out.push_back(hi);
    }
  };
  std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    std::uint32_t b = p[i];
    std::uint32_t cp;
    std::size_t len;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if (b < 0xE0) {
      cp = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
      len = 2;
    } else if (b < 0xF0) {
      cp = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      len = 3;
    } else {
      cp = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put_unit(0xD800 + (cp >> 10));
      put_unit(0xDC00 + (cp & 0x3FF));
    } else {
      put_unit(cp);
    }
  }
  return out;
}

bool decode_line(std::string& out, const std::uint8_t* p, std::size_t n, bool ended, std::uint64_t line,
                 std::uint8_t newline, TextKind kind) {
  if (kind == TextKind::Utf16Le) {
    std::size_t skip = line == 0 ? 2 : 1;  // the byte-order mark, or the 0x00 half of the break before
    if (skip > n) skip = n;
    p += skip;
    n -= skip;
    if (n >= 2 && p[n - 2] == 0x0D && p[n - 1] == 0x00) n -= 2;
    return append_utf16_lossy(out, p, n, false);
  }
  if (kind == TextKind::Utf16Be) {
    if (line == 0) {
      std::size_t skip = n < 2 ? n : 2;
      p += skip;
      n -= skip;
    }
    if (ended && n > 0 && p[n - 1] == 0x00) --n;  // the 0x00 half of this line's break
    if (n >= 2 && p[n - 2] == 0x00 && p[n - 1] == 0x0D) n -= 2;
    return append_utf16_lossy(out, p, n, true);
  }
  if (newline == 0x0A && n > 0 && p[n - 1] == 0x0D) --n;
  if (is_valid_utf8(p, n)) {
    out.append(reinterpret_cast<const char*>(p), n);
    return false;
  }
  return append_utf8_lossy(out, p, n);
}

std::string lossy_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (is_valid_utf8(p, bytes.size())) return std::string(bytes);
  std::string out;
  append_utf8_lossy(out, p, bytes.size());
  return out;
}

}  // namespace ombrix::bigfile
