// Text conversions of the large-file engine: turning line bytes into UTF-8 text for the
// interface, and the interface's UTF-8 text into the document's encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bigfile/index/newlines.h"

namespace ombrix::bigfile {

bool is_valid_utf8(const std::uint8_t* p, std::size_t n);

// Appends the bytes decoded as UTF-8 by the WHATWG decoder: each maximal invalid
// subsequence becomes U+FFFD. Answers true when something was replaced.
bool append_utf8_lossy(std::string& out, const std::uint8_t* p, std::size_t n);

// Appends UTF-16 code units decoded by the WHATWG decoder (no byte-order-mark sniffing):
// a lone surrogate or a trailing odd byte becomes U+FFFD. Answers true when replaced.
bool append_utf16_lossy(std::string& out, const std::uint8_t* p, std::size_t n, bool big_endian);

// UTF-8 text in the document's encoding: UTF-16 code units (low byte first for "UTF-16LE",
// high byte first for "UTF-16BE") without a byte-order mark, or the bytes unchanged.
std::string encode_for_document(std::string_view encoding, std::string_view text);

// The text of one line. `bytes` run from the line's start up to, not including, its newline
// byte; `ended` says whether a line break followed them. Drops the CR of a CRLF break, a
// UTF-16 document's byte-order mark on line 0 and the halves of UTF-16 break units.
// Appends to `out`; answers true when undecodable bytes were replaced.
bool decode_line(std::string& out, const std::uint8_t* bytes, std::size_t n, bool ended, std::uint64_t line,
                 std::uint8_t newline, TextKind kind);

// A text that is safe to put into JSON: invalid UTF-8 becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace ombrix::bigfile
