// Text conversions of the large-file engine: turning line bytes into UTF-8 text for the
// interface, and the interface's UTF-8 text into the document's encoding. The UTF-8 and
// UTF-16 rules themselves are the shared text layer's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bigfile/index/newlines.h"

namespace ombrix::bigfile {

// UTF-8 text in the document's encoding: UTF-16 code units (low byte first for "UTF-16LE",
// high byte first for "UTF-16BE") without a byte-order mark, or the bytes unchanged.
std::string encode_for_document(std::string_view encoding, std::string_view text);

// Appends UTF-16 code units decoded by the standard's decoder (no byte-order-mark sniffing):
// a lone surrogate or a trailing odd byte becomes U+FFFD. Answers true when replaced.
bool append_utf16_text(std::string& out, const std::uint8_t* p, std::size_t n, bool big_endian);

// The text of one line. `bytes` run from the line's start up to, not including, its newline
// byte; `ended` says whether a line break followed them. Drops the CR of a CRLF break, a
// UTF-16 document's byte-order mark on line 0 and the halves of UTF-16 break units.
// Appends to `out`; answers true when undecodable bytes were replaced.
bool decode_line(std::string& out, const std::uint8_t* bytes, std::size_t n, bool ended, std::uint64_t line,
                 std::uint8_t newline, TextKind kind);

}  // namespace ombrix::bigfile
