// Splits a language server's standard output into message bodies by their "Content-Length"
// headers. The reader is fed the bytes as they arrive, in pieces of any size, and hands out
// each complete body; it never looks into the bodies.
//
// A header block is lines ended by LF (trailing white space, CR among it, is ignored) up to
// an empty line; a "Content-Length" header (name without case, value an unsigned decimal
// number with an optional "+") gives the body's length, the last valid one of a block
// counting and an unreadable value making it unknown again; other headers and lines without
// ":" are ignored, and an empty line without a known length is passed over. The stream is
// broken for good by a header line that is not UTF-8, and by a body or a header line longer
// than kMaxFrameBytes: no server needs that much, and the reader must not hold whatever a
// faulty one claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::lsp {

inline constexpr std::size_t kMaxFrameBytes = 64u * 1024 * 1024;

enum class FrameError {
  None,
  HeaderNotUtf8,  // a header line that is not valid UTF-8
  TooLarge,       // a body or header line over kMaxFrameBytes
};

class FrameReader {
 public:
  // Takes the next bytes and appends every body they complete to `bodies` (raw bytes, as
  // sent). After an error it takes nothing more.
  void feed(std::string_view bytes, std::vector<std::string>& bodies);

  FrameError error() const { return error_; }
  // Bytes held of a header line or body that is not complete yet.
  std::size_t pending() const { return line_.size() + body_.size(); }

 private:
  void header_line(std::string_view line);

  std::string line_;                    // the header line read so far
  std::optional<std::uint64_t> length_;  // the block's content length so far
  bool in_body_ = false;
  std::size_t body_left_ = 0;
  std::string body_;
  FrameError error_ = FrameError::None;
};

// The frame written to a server for one message: "Content-Length: N\r\n\r\n" and the bytes.
std::string frame_message(std::string_view message);

// The value of a length header: an optional "+" and decimal digits that fit 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace ombrix::lsp
