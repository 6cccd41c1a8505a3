#include "search/searcher.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "search/file_source.h"
#include "text/byte_scan.h"
#include "text/literal_search.h"

namespace ombrix::search {
namespace {

const std::uint8_t* find_lf(const std::uint8_t* p, std::size_t n) {
  return static_cast<const std::uint8_t*>(std::memchr(p, '\n', n));
}
const std::uint8_t* find_last_lf(const std::uint8_t* p, std::size_t n) {
  return static_cast<const std::uint8_t*>(::memrchr(p, '\n', n));
}

bool cancelled(const FileSearch& how) { return how.cancel && how.cancel->load(std::memory_order_relaxed); }

// Line mode over a buffer that grows only to hold the longest line.
class LineSearch {
 public:
  LineSearch(const FileSearch& how, BlockSink& sink)
      : how_(how), sink_(sink), re_(*how.matcher->regex), buf_(how.line_buffer ? *how.line_buffer : own_) {}

  Status run(FileSource& source) {
    // A buffer grown for one long line goes back to its usual size for the next file.
    if (buf_.size() != kLineBuffer) {
      buf_.resize(kLineBuffer);
      buf_.shrink_to_fit();
    }
    std::size_t len = 0;
    bool eof = false;
    while (!eof) {
      if (cancelled(how_)) return {};
      if (len == buf_.size()) buf_.resize(buf_.size() * 2);
      auto got = source.read(buf_.data() + len, buf_.size() - len);
      if (!got) return got.error();
      std::uint8_t* b = buf_.data();
      std::size_t fresh = len;
      len += *got;
      eof = *got == 0;
      // A NUL ends the text at the start of its line. It is looked for while lines are
      // counted (see region); only a line still open at the buffer's end is checked here,
      // so that a binary file with few line feeds is not read whole.
      std::size_t end;
      bool last = eof;
      if (eof) {
        end = len;
      } else {
        const std::uint8_t* lf = find_last_lf(b + fresh, len - fresh);
        if (!lf) {
          const std::uint8_t* nul = static_cast<const std::uint8_t*>(std::memchr(b + fresh, 0, len - fresh));
          if (nul) {
            lf = find_last_lf(b, static_cast<std::size_t>(nul - b));
            last = true;
          } else {
            lf = find_last_lf(b, fresh);
            if (!lf) continue;  // a line longer than the buffer: read on
          }
        }
        end = lf ? static_cast<std::size_t>(lf - b) + 1 : 0;
      }
      auto more = region(end);
      if (!more) return more.error();
      if (!*more || last) return {};
      std::memmove(b, b + end, len - end);
      len -= end;
    }
    return {};
  }

 private:
  // Searches the complete lines buf_[0, end); answers whether the file goes on. Lines are
  // counted up to each match, and the same pass looks for a NUL: the text ends at the line
  // that holds one, so a match is reported only when no NUL came before its line's end.
  Result<bool> region(std::size_t end) {
    if (end == 0) return true;
    const std::uint8_t* b = buf_.data();
    // The final LF stays outside the subject, so "$" finds no empty line after it.
    std::size_t subject = b[end - 1] == '\n' ? end - 1 : end;
    std::size_t counted = 0;
    std::uint64_t line = line_;
    // Counts [counted, upto); false when a NUL is there.
    auto count_to = [&](std::size_t upto) {
      const text::CountBefore c = text::count_byte_before(b + counted, upto - counted, '\n', 0);
      line += c.count;
      counted = upto;
      return c.stop == text::kNotFound;
    };
    auto finish = [&](bool go_on) -> Result<bool> {
      if (!count_to(end)) return false;
      line_ = line;
      return go_on;
    };
    // The line that holds s: [start, its LF or the subject's end).
    auto line_of = [&](std::size_t s) {
      const std::uint8_t* before = s ? find_last_lf(b, s) : nullptr;
      const std::uint8_t* after = find_lf(b + s, subject - s);
      return std::pair<std::size_t, std::size_t>{before ? static_cast<std::size_t>(before - b) + 1 : 0,
                                                 after ? static_cast<std::size_t>(after - b) : subject};
    };
    // The line [ls, le) holds a match: reported when it and the lines before it are text.
    auto report = [&](std::size_t ls, std::size_t le) -> Result<bool> {
      // [ls, le) holds no LF, so counting through it gives the number of its own line.
      if (!count_to(le)) return false;
      return sink_.block(b + ls, le - ls, line);
    };
    if (const text::LiteralFinder* literal = re_.literal_finder(); literal && !how_.matcher->may_match_line_feed) {
      // One pass finds the next match and counts the lines before it.
      std::size_t pos = 0;
      while (pos <= subject) {
        const auto found = literal->find_counting(b, subject, pos, '\n', 0);
        line += found.tallied;
        if (found.stop != text::kNotFound) return false;
        if (found.at == text::kNotFound) {
          counted = subject;
          break;
        }
        std::size_t s = found.at;
        const auto [ls, le] = line_of(s);
        // The finder counted up to s; the rest of the line holds no LF, only a NUL can be there.
        if (std::memchr(b + s, 0, le - s)) return false;
        counted = le;
        auto go_on = sink_.block(b + ls, le - ls, line, s - ls);
        if (!go_on) return go_on;
        if (!*go_on) return false;
        pos = le + 1;
        if (pos <= end) {
          // The line feed that ends the match's line.
          line += 1;
          counted = pos;
        }
      }
      return finish(true);
    }
    if (!how_.matcher->may_match_line_feed) {
      std::size_t pos = 0;
      while (pos <= subject) {
        auto found = re_.find(*how_.scratch, b, subject, pos);
        if (!found) return found.error();
        if (!*found) break;
        std::size_t s = (*found)->start;
        const auto [ls, le] = line_of(s);
        auto go_on = report(ls, le);
        if (!go_on) return go_on;
        if (!*go_on) return false;
        pos = le + 1;
      }
      return finish(true);
    }
    // A pattern that could reach past a line feed sees each line alone.
    std::size_t ls = 0;
    while (ls <= subject && ls < end) {
      const std::uint8_t* after = find_lf(b + ls, subject - ls);
      std::size_t le = after ? static_cast<std::size_t>(after - b) : subject;
      auto found = re_.find(*how_.scratch, b + ls, le - ls, 0);
      if (!found) return found.error();
      if (*found) {
        auto go_on = report(ls, le);
        if (!go_on) return go_on;
        if (!*go_on) return false;
      }
      ls = le + 1;
    }
    return finish(true);
  }

  const FileSearch& how_;
  BlockSink& sink_;
  const query::Regex& re_;
  std::vector<std::uint8_t> own_;
  std::vector<std::uint8_t>& buf_;
  std::uint64_t line_ = 1;  // the number of the line at buf_[0]
};

Status whole_file_search(FileSource& source, const FileSearch& how, BlockSink& sink) {
  std::vector<std::uint8_t> text;
  text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(source.size() + 16, how.whole_file_limit)) + 1);
  std::size_t len = 0;
  for (;;) {
    if (cancelled(how)) return {};
    if (text.size() - len < 65536) text.resize(std::max<std::size_t>(text.size() * 2, len + 65536));
    auto got = source.read(text.data() + len, text.size() - len);
    if (!got) return got.error();
    if (*got == 0) break;
    len += *got;
    if (len > how.whole_file_limit) break;  // grew while read: what fits is searched
  }
  len = std::min<std::size_t>(len, how.whole_file_limit);
  const std::uint8_t* b = text.data();
  if (std::memchr(b, 0, std::min(len, kBinaryProbe))) return {};

  const query::Regex& re = *how.matcher->regex;
  query::MatchIterator it(re, *how.scratch, b, len);
  std::size_t block_start = 0, block_end = 0, counted = 0;
  std::uint64_t line = 1;
  bool open = false;
  std::size_t since_check = 0;
  auto line_start = [&](std::size_t s) {
    const std::uint8_t* lf = s ? find_last_lf(b, s) : nullptr;
    return lf ? static_cast<std::size_t>(lf - b) + 1 : 0;
  };
  auto line_end_after = [&](std::size_t s) {  // just past the LF of the line holding s
    if (s >= len) return len;
    const std::uint8_t* lf = find_lf(b + s, len - s);
    return lf ? static_cast<std::size_t>(lf - b) + 1 : len;
  };
  auto flush = [&]() -> Result<bool> {
    if (std::memchr(b + block_start, 0, block_end - block_start)) return false;
    line += text::count_byte(b + counted, block_start - counted, '\n');
    counted = block_start;
    return sink.block(b + block_start, block_end - block_start, line);
  };
  for (;;) {
    if (++since_check == 64) {
      since_check = 0;
      if (cancelled(how)) return {};
    }
    auto next = it.next();
    if (!next) return next.error();
    if (!*next) break;
    std::size_t s = (*next)->start, e = (*next)->end;
    if (s == len && s == e && len > 0 && b[len - 1] == '\n') break;  // the empty "line" after the last LF
    std::size_t bs = line_start(s);
    std::size_t be = line_end_after(e > s ? e - 1 : s);
    if (open && bs <= block_end) {
      block_end = std::max(block_end, be);
      continue;
    }
    if (open) {
      auto go_on = flush();
      if (!go_on) return go_on.error();
      if (!*go_on) return {};
    }
    open = true;
    block_start = bs;
    block_end = be;
  }
  if (open) {
    auto go_on = flush();
    if (!go_on) return go_on.error();
  }
  return {};
}

}  // namespace

Result<FileOutcome> search_file(const std::string& path, const FileSearch& how, BlockSink& sink) {
  FileSource source;
  if (auto s = source.open(path); !s) return s.error();
  FileOutcome outcome;
  bool whole = how.multiline && how.matcher->may_match_line_feed;
  if (whole && source.size() > how.whole_file_limit) {
    whole = false;
    outcome.too_large_for_multiline = true;
  }
  Status s = whole ? whole_file_search(source, how, sink) : LineSearch(how, sink).run(source);
  if (!s) return s.error();
  return outcome;
}

}  // namespace ombrix::search
