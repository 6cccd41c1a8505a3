/*
 * Turns each block that holds a match into records: the matches are found again from the given
 * offset, and each gets a preview, a line number and a position in UTF-16 units. The first block
 * that is neither ASCII nor valid UTF-8 makes the sink guess an encoding from the file itself, and
 * that guess then holds for the rest of the file. A record is appended and counted in the shared
 * total together, and the total measured against the limit decides whether the search goes on.
 */
#include "search/match_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "text/byte_scan.h"
#include "text/encoding/decoder.h"
#include "text/encoding/sniff.h"
#include "text/literal_search.h"
#include "text/utf8.h"

namespace ombrix::search {
namespace {

using text::encoding::Encoding;

// An ASCII run counts one unit per byte; after it a code point counts one, or two above U+FFFF,
// where UTF-16 needs a surrogate pair. "a" followed by U+1F600 is 5 bytes and gives 1 + 2 = 3.
std::uint64_t utf16_units_of_utf8(std::string_view s) {
  std::uint64_t units = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t ascii = text::ascii_prefix(reinterpret_cast<const std::uint8_t*>(s.data()) + pos, s.size() - pos);
    units += ascii;
    pos += ascii;
    if (pos >= s.size()) break;
    char32_t cp = text::next_code_point(s, pos);
    units += cp > 0xFFFF ? 2 : 1;
  }
  return units;
}

std::string decoded(Encoding encoding, const std::uint8_t* b, std::size_t n) {
  if (encoding == Encoding::Utf8) {
    std::string out;
    text::append_valid_utf8(out, b, n);
    return out;
  }
  std::string out;
  text::encoding::decode_append(encoding, b, n, out);
  return out;
}

}  // namespace

std::uint64_t utf16_len(Encoding encoding, const std::uint8_t* bytes, std::size_t n) {
  if (text::ascii_prefix(bytes, n) == n) return n;
  if (encoding == Encoding::Utf8) return utf16_units_of_utf8(std::string_view(reinterpret_cast<const char*>(bytes), n));
  return utf16_units_of_utf8(decoded(encoding, bytes, n));
}

// The file's records share one string through this pointer and keep it alive after the sink is
// gone.
const std::shared_ptr<const std::string>& MatchSink::record_path() {
  if (!record_path_) record_path_ = std::make_shared<const std::string>(path_text_);
  return record_path_;
}

// Samples the start of the file on disk, not the block at hand. If the file no longer opens, the
// guess is made from an empty sample, so `encoding_` is set either way and this runs at most once
// per sink. O_NONBLOCK keeps the open from waiting if the path has become a FIFO.
void MatchSink::choose_encoding() {
  std::string sample;
  int fd = ::open(file_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    sample.resize(text::encoding::kDetectorSample);
    std::size_t got = 0;
    while (got < sample.size()) {
      ssize_t n = ::read(fd, sample.data() + got, sample.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    sample.resize(got);
    ::close(fd);
  }
  auto found = text::encoding::detect_encoding(reinterpret_cast<const std::uint8_t*>(sample.data()), sample.size(),
                                               std::nullopt);
  Encoding e = found.encoding;
  // Transcoded files reach the sink as UTF-8 already.
  if (e == Encoding::Utf16LE || e == Encoding::Utf16BE) e = Encoding::Utf8;
  encoding_ = e;
}

// Returns false once the limit is reached. On an engine error the records already appended stay
// appended and counted.
Result<bool> MatchSink::block(const std::uint8_t* b, std::size_t n, std::uint64_t first_line,
                              std::size_t first_match) {
  const bool ascii = text::ascii_prefix(b, n) == n;
  if (!encoding_ && !ascii && !text::is_valid_utf8(b, n)) choose_encoding();
  // ASCII shown as UTF-8 needs no decoding: columns are byte counts, previews the bytes.
  const bool plain = ascii && encoding_.value_or(Encoding::Utf8) == Encoding::Utf8;
  query::MatchIterator it(re_, scratch_, b, n, first_match);
  // A literal's occurrences follow one another: the finder alone walks them.
  const text::LiteralFinder* literal = re_.literal_finder();
  std::size_t from = first_match;
  std::size_t taken = 0;
  bool found_any = false;
  for (;;) {
    if (*shared_.total >= shared_.max_results) break;
    query::Span match;
    if (literal) {
      const std::size_t at = literal->find(b, n, from);
      if (at == text::kNotFound) break;
      match = {at, at + literal->needle().size()};
      // Going on from the match's end keeps matches from overlapping: "aa" in "aaaa" is found at 0
      // and 2.
      from = match.end;
    } else {
      auto next = it.next();
      if (!next) return next.error();
      if (!*next) break;
      match = **next;
    }
    found_any = true;
    take(b, n, first_line, match.start, match.end, plain);
    if (++taken == kMatchesPerBlock) {
      capped_ = true;
      break;
    }
  }
  if (!found_any && *shared_.total < shared_.max_results) {
    // The searcher saw a match the block alone does not hold (a look-behind across the
    // block's start): the block is still reported, from its first line.
    SearchMatch m;
    m.path = record_path();
    m.line = first_line;
    std::string text = text::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(b), n));
    std::size_t pos = 0, chars = 0;
    // The limit counts code points here, not bytes, and `pos` stops after a whole one, so the cut
    // below cannot split a character.
    while (pos < text.size() && chars < kPreviewBytes) {
      text::next_code_point(text, pos);
      ++chars;
    }
    text.resize(pos);
    while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) text.pop_back();
    m.preview = std::move(text);
    shared_.append(std::move(m));
    ++*shared_.total;
  }
  return *shared_.total < shared_.max_results;
}

// The line runs from after the last LF before `s` to the first LF at or after it, so a match over
// several lines previews only its first, while `len` still covers all of it. The window starts at
// most 40 bytes before the match, moved back to the start of a UTF-8 character. With a match at
// byte 100 of a 600-byte ASCII line, the preview is bytes 60 to 460, `preview_col` is 40 and
// `preview_cut` is true.
void MatchSink::take(const std::uint8_t* b, std::size_t n, std::uint64_t first_line, std::size_t s, std::size_t e,
                     bool plain) {
  Encoding enc = encoding_.value_or(Encoding::Utf8);
  const std::uint8_t* before = s ? static_cast<const std::uint8_t*>(::memrchr(b, '\n', s)) : nullptr;
  std::size_t ls = before ? static_cast<std::size_t>(before - b) + 1 : 0;
  const std::uint8_t* after = s < n ? static_cast<const std::uint8_t*>(std::memchr(b + s, '\n', n - s)) : nullptr;
  std::size_t le = after ? static_cast<std::size_t>(after - b) : n;
  std::size_t p = ls;
  if (s - ls > kPreviewLead) {
    p = s - kPreviewLead;
    while (p > ls && (b[p] & 0xC0) == 0x80) --p;
  }
  std::size_t pe = std::min(p + kPreviewBytes, le);
  if (pe > p && b[pe - 1] == '\r') --pe;

  SearchMatch m;
  m.path = record_path();
  m.line = first_line + text::count_byte(b, ls, '\n');
  if (plain) {
    m.col = s - ls;
    m.len = e - s;
    m.preview.assign(reinterpret_cast<const char*>(b + p), pe - p);
    m.preview_col = s - p;
  } else {
    m.col = utf16_len(enc, b + ls, s - ls);
    m.len = utf16_len(enc, b + s, e - s);
    m.preview = decoded(enc, b + p, pe - p);
    m.preview_col = utf16_len(enc, b + p, s - p);
  }
  m.preview_cut = p > ls;
  shared_.append(std::move(m));
  ++*shared_.total;
}

}  // namespace ombrix::search
