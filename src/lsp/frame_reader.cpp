/*
 * Runs a two-state machine over a byte stream: header lines are gathered in line_ until an empty
 * line ends a block with a known length, then that many bytes go to body_. All progress lives in
 * the members, so a piece may end anywhere. Fed "Content-Length: 5", two CRLFs and "he", feed
 * keeps three bytes outstanding; a following "llo" completes "hello". The first error stops the
 * loop for good.
 */
#include "lsp/frame_reader.h"

#include <algorithm>
#include <limits>

#include "text/utf8.h"
#include "text/white_space.h"

namespace ombrix::lsp {
namespace {

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests n * 10 + digit before computing it. With n = 1844674407370955161, a 5 gives exactly
    // the 64-bit maximum and passes, while a 6 lowers the bound to 1844674407370955160 and is
    // refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::string frame_message(std::string_view message) {
  // The length counts bytes, not characters: "é" in UTF-8 counts as 2.
  std::string frame = "Content-Length: " + std::to_string(message.size()) + "\r\n\r\n";
  frame.append(message);
  return frame;
}

void FrameReader::header_line(std::string_view line) {
  const std::string_view trimmed = text::trim_white_space_end(line);
  if (trimmed.empty()) {
    if (!length_) return;  // no length yet: the block goes on
    // Checked before the length is narrowed to size_t or any memory is reserved.
    if (*length_ > kMaxFrameBytes) {
      error_ = FrameError::TooLarge;
      return;
    }
    in_body_ = true;
    body_left_ = static_cast<std::size_t>(*length_);
    body_.clear();
    // Grown as the bytes come: a claimed length is not memory spent yet.
    body_.reserve(std::min<std::size_t>(body_left_, 1024 * 1024));
    // Otherwise the next block would inherit this length if it named none.
    length_.reset();
    return;
  }
  const auto colon = trimmed.find(':');
  if (colon == std::string_view::npos) return;
  if (!equals_ascii_nocase(text::trim_white_space(trimmed.substr(0, colon)), "content-length")) return;
  length_ = parse_content_length(text::trim_white_space(trimmed.substr(colon + 1)));
}

void FrameReader::feed(std::string_view bytes, std::vector<std::string>& bodies) {
  while (!bytes.empty() && error_ == FrameError::None) {
    if (in_body_) {
      const std::size_t take = std::min(body_left_, bytes.size());
      body_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      body_left_ -= take;
      if (body_left_ == 0) {
        in_body_ = false;
        bodies.push_back(std::move(body_));
        // A moved-from string has unspecified contents, and pending() counts body_'s size.
        body_ = std::string();
      }
      continue;
    }
    const auto lf = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, lf == std::string_view::npos ? bytes.size() : lf + 1);
    // Checked before appending, so a line that never ends cannot grow line_ past the limit. The
    // count includes the LF.
    if (line_.size() + piece.size() > kMaxFrameBytes) {
      error_ = FrameError::TooLarge;
      return;
    }
    line_.append(piece);
    bytes.remove_prefix(piece.size());
    if (lf == std::string_view::npos) return;  // the line goes on in the next piece
    // Only a whole line is checked, since a piece may end in the middle of a multi-byte character.
    if (!text::is_valid_utf8(line_)) {
      error_ = FrameError::HeaderNotUtf8;
      return;
    }
    header_line(line_);
    line_.clear();
    // A zero-length body is complete at once.
    if (in_body_ && body_left_ == 0) {
      // Left to the loop, this body would wait until more bytes arrived.
      in_body_ = false;
      bodies.push_back(std::string());
    }
  }
}

}  // namespace ombrix::lsp
