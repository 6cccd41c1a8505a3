// Every decoder and encoder of the WHATWG codec on any input. Decoding answers valid UTF-8
// and the same through both of its entry points, within the room it asks for; the UTF-8
// decoder agrees with the program's one lossy repair. Encoding leaves out exactly the
// characters the encoding cannot represent, reports the first of them where it is, and what
// it writes decodes back to the text, except for the few characters the standard's encoders
// map one way on purpose.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "fuzz_input.h"
#include "text/encoding/decoder.h"
#include "text/encoding/encoder.h"
#include "text/encoding/encoding.h"
#include "text/utf8.h"

namespace {

using namespace ombrix;
using namespace ombrix::text;
using namespace ombrix::text::encoding;
using fuzz::as_bytes;
using fuzz::FuzzInput;
using fuzz::shown;

std::string utf8_of(char32_t c) {
  char buf[4];
  return std::string(buf, static_cast<std::size_t>(put_utf8(buf, c) - buf));
}

bool valid(std::string_view s) { return is_valid_utf8(as_bytes(s), s.size()); }

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) next_code_point(s, pos);
  return n;
}

void check_decode(Encoding e, std::string_view bytes) {
  Decoded d = decode(e, bytes);
  FUZZ_CHECK_MSG(valid(d.text), std::string(encoding_name(e)) + " " + shown(bytes));

  std::size_t room = max_decoded_length(bytes.size());
  std::unique_ptr<char[]> out(new char[room]);  // exactly the room asked for: overruns are caught
  DecodeStats stats = decode_into(e, as_bytes(bytes), bytes.size(), out.get());
  FUZZ_CHECK(stats.length <= room);
  FUZZ_CHECK(std::string_view(out.get(), stats.length) == d.text);
  FUZZ_CHECK(stats.had_errors == d.had_errors);

  if (e == Encoding::Utf8) {
    FUZZ_CHECK_MSG(d.text == to_valid_utf8(bytes), shown(bytes));
    FUZZ_CHECK(d.had_errors == !valid(bytes));
    std::size_t prefix = utf8_valid_prefix(as_bytes(bytes), bytes.size());
    for (auto level : {detail::Utf8Level::Portable, detail::Utf8Level::Ssse3, detail::Utf8Level::Avx2})
      if (detail::utf8_level_available(level))
        FUZZ_CHECK_MSG(detail::utf8_valid_prefix_with(level, as_bytes(bytes), bytes.size()) == prefix, shown(bytes));
  } else if (is_single_byte(e)) {
    FUZZ_CHECK(code_points(d.text) == bytes.size());
  }
}

// What the standard's encoder turns a character into, when not the character itself.
std::optional<char32_t> one_way(Encoding e, char32_t c) {
  bool japanese = e == Encoding::ShiftJis || e == Encoding::EucJp || e == Encoding::Iso2022Jp;
  if (japanese && c == 0x2212) return 0xFF0D;
  if (e == Encoding::ShiftJis || e == Encoding::EucJp) {
    if (c == 0xA5) return 0x5C;
    if (c == 0x203E) return 0x7E;
  }
  return std::nullopt;
}

struct Single {
  bool mappable = false;
  std::string decoded;  // the character encoded alone, decoded again
};

void check_encode(Encoding e, std::string_view text) {
  std::string out;
  Unmappable u = encode(e, text, &out);
  Unmappable counted = encode(e, text, nullptr);
  FUZZ_CHECK(u.count == counted.count && u.first == counted.first && u.first_offset == counted.first_offset);
  if (e == Encoding::Utf8 || e == Encoding::Replacement) {
    FUZZ_CHECK(u.count == 0 && out == text);
    return;
  }

  // Character by character: which are left out, and what each one comes back as.
  std::unordered_map<char32_t, Single> seen;
  std::uint64_t missing = 0;
  char32_t first = 0;
  std::size_t first_offset = 0;
  std::string expected;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t at = pos;
    char32_t c = next_code_point(text, pos);
    auto [it, fresh] = seen.try_emplace(c);
    Single& s = it->second;
    if (fresh) {
      std::string alone;
      s.mappable = encode(e, utf8_of(c), &alone).count == 0;
      if (s.mappable) {
        Decoded back = decode(e, alone);
        FUZZ_CHECK(!back.had_errors);
        s.decoded = back.text;
        std::string want = utf8_of(one_way(e, c).value_or(c));
        if (e == Encoding::Iso2022Jp && c >= 0xFF61 && c <= 0xFF9F) {
          // Half-width katakana go out as their full-width forms.
          FUZZ_CHECK_MSG(code_points(s.decoded) == 1 && s.decoded >= utf8_of(0x3000) && s.decoded < utf8_of(0x3100),
                         shown(s.decoded));
        } else {
          FUZZ_CHECK_MSG(s.decoded == want, std::string(encoding_name(e)) + " U+" + std::to_string(c) + " came back as " +
                                                shown(s.decoded));
        }
      } else {
        FUZZ_CHECK_MSG(e != Encoding::Utf16LE && e != Encoding::Utf16BE && e != Encoding::Gb18030 ? true : c == 0xE5E5,
                       std::string(encoding_name(e)) + " cannot encode U+" + std::to_string(c));
      }
    }
    if (s.mappable) {
      expected += s.decoded;
    } else {
      if (missing == 0) {
        first = c;
        first_offset = at;
      }
      ++missing;
    }
  }
  FUZZ_CHECK_MSG(u.count == missing, std::to_string(u.count) + " reported, " + std::to_string(missing) + " left out");
  if (missing) FUZZ_CHECK(u.first == first && u.first_offset == first_offset);

  // The standard's ISO-2022-JP encoder returns to ASCII in front of a character it cannot
  // encode (for the character reference an HTML form would put there), so where one was left
  // out two escape sequences meet and the decoder reports that. Such bytes are never saved.
  if (e == Encoding::Iso2022Jp && missing) return;
  Decoded back = decode(e, out);
  FUZZ_CHECK_MSG(!back.had_errors && back.text == expected,
                 std::string(encoding_name(e)) + "\ntext: " + shown(text) + "\nbytes: " + shown(out) +
                     "\nback: " + shown(back.text) + "\nwant: " + shown(expected));
}

// A text repeated past the encoder's chunk, so that a character cut by a chunk's end is seen:
// each copy is left out of and written like the first.
void check_long_encode(Encoding e, std::string_view one) {
  if (one.empty() || !valid(one) || e == Encoding::Utf8 || e == Encoding::Replacement) return;
  std::size_t copies = kEncoderChunk / one.size() + 2;
  std::string text;
  for (std::size_t i = 0; i < copies; ++i) text += one;
  std::string once, out;
  Unmappable u1 = encode(e, one, &once);
  Unmappable u = encode(e, text, &out);
  FUZZ_CHECK(u.count == u1.count * copies && u.first == u1.first && u.first_offset == u1.first_offset);
  if (u.count) return;
  std::string want;
  std::string back_once = decode(e, once).text;
  for (std::size_t i = 0; i < copies; ++i) want += back_once;
  Decoded back = decode(e, out);
  FUZZ_CHECK_MSG(!back.had_errors && back.text == want, std::string(encoding_name(e)) + " " + shown(one));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Encoding e = all_encodings()[in.number(kEncodingCount - 1)];
  bool long_input = (in.byte() & 7) == 7;
  std::string_view bytes = in.rest();
  check_decode(e, bytes);
  check_encode(e, bytes);
  if (long_input) check_long_encode(e, bytes);
  return 0;
}
