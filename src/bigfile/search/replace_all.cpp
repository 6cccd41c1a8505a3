/*
 * Replaces every match in a large document by writing the whole new text to a working copy and
 * then rebasing the document on that file. Byte documents whose query cannot cross a line break go
 * through the parallel chunk stream; the others, and any parallel scan that fails to read, go
 * through a sequential walk. Both routes use the same block replacement, which appends to an
 * output buffer and answers a count. The document itself is left alone until all output is written
 * and the last cancel check has passed, so an earlier error or cancel just drops the working copy.
 */
#include "text/utf8.h"
#include "bigfile/search/replace_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bigfile/edit.h"
#include "bigfile/save.h"
#include "bigfile/search/search.h"
#include "bigfile/search/walk.h"
#include "bigfile/text/codec.h"
#include "query/preserve_case.h"

namespace ombrix::bigfile {
namespace {


// The working copy's writer: small pieces gather in a 4 MiB buffer, large ones go straight out.
class BufferedWriter {
 public:
  explicit BufferedWriter(int fd) : fd_(fd) { buffer_.reserve(kReplaceWriterBytes); }
  // Flushing before a large piece goes out directly keeps the bytes in order. A piece that exactly
  // fills the buffer is still gathered.
  Status append(const char* p, std::size_t n) {
    if (buffer_.size() + n > kReplaceWriterBytes) {
      if (auto s = flush(); !s) return s;
      if (n >= kReplaceWriterBytes) return write_all_fd(fd_, p, n);
    }
    buffer_.append(p, n);
    return {};
  }
  // Nothing flushes on destruction, so the caller must do it after the last append or the tail of
  // the text is lost.
  Status flush() {
    if (buffer_.empty()) return {};
    auto s = write_all_fd(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return s;
  }

 private:
  int fd_;
  std::string buffer_;
};

// Tells whether the template needs the text around a match, so that other templates are spared two
// newline searches per match.
bool uses_context(const query::ReplacementTemplate& tmpl) {
  for (const auto& p : tmpl)
    if (p.kind == query::TemplatePiece::Kind::Before || p.kind == query::TemplatePiece::Kind::After) return true;
  return false;
}

bool valid_utf8(std::string_view s) { return text::is_valid_utf8(s); }

// The replacement of one match of `subject` into `rep`.
void build_replacement(const Replacement& r, query::MatchScratch& scratch, std::string_view subject, query::Span match,
                       std::size_t before_from, std::size_t after_to, std::vector<query::Span>& groups,
                       std::string& rep) {
  rep.clear();
  if (r.is_regex) {
    // The groups come from the scratch the iterator matches with, so they must be read before the
    // iterator moves to its next match.
    const std::uint32_t count = r.matcher.regex->group_count();
    groups.resize(count);
    for (std::uint32_t g = 0; g < count; ++g) groups[g] = scratch.group(g);
    query::expand_replacement_into(rep, r.tmpl, query::MatchContext{subject, groups, before_from, after_to},
                                   r.matcher.regex->names());
  } else {
    rep.assign(r.text);
  }
  if (r.preserve_case) {
    std::string_view matched = subject.substr(match.start, match.size());
    // Case is adapted when both the matched bytes and the replacement are valid UTF-8; otherwise
    // the replacement stays as built.
    if (valid_utf8(matched) && valid_utf8(rep)) rep = query::preserve_case(matched, rep);
  }
}

}  // namespace

// Copies the text between matches and puts a replacement in place of each one, with `copied`
// marking the end of the last match. Replacing foo by x in "foo bar foo" appends nothing, x, bytes
// [3, 8), x and an empty tail, which gives "x bar x" and a count of 2. Output is appended, so the
// caller clears the buffer between blocks.
Result<std::uint64_t> replace_block(const Replacement& r, query::MatchScratch& scratch, const CancelToken& cancel,
                                    const std::uint8_t* block, std::size_t n, MappedBuffer& out) {
  const std::string_view subject(reinterpret_cast<const char*>(block), n);
  const bool context = r.is_regex && uses_context(r.tmpl);
  query::MatchIterator it(*r.matcher.regex, scratch, block, n);
  std::vector<query::Span> groups;
  std::string rep;
  std::size_t copied = 0;
  std::uint64_t count = 0;
  for (;;) {
    if (cancel.cancelled()) return make_error(kCancelledText);
    auto next = it.next();
    if (!next) return next.error();
    if (!*next) break;
    const query::Span m = **next;
    if (m.start == m.end && m.start == n) break;  // the next block begins here
    std::size_t before_from = 0, after_to = n;
    // Before and After are confined to the match's own line. In "ab\ncde\r\n" a match on d covers
    // [4, 5): the newline at 2 sets before_from to 3, and the one at 7 sets after_to to 7, then 6
    // without the carriage return. The test against m.end keeps after_to from falling inside a
    // match that took in the carriage return itself.
    if (context) {
      const void* lb = m.start ? ::memrchr(block, r.newline, m.start) : nullptr;
      before_from = lb ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lb) - block) + 1 : 0;
      const void* le = m.end < n ? std::memchr(block + m.end, r.newline, n - m.end) : nullptr;
      after_to = le ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(le) - block) : n;
      if (r.newline == 0x0A && after_to > m.end && block[after_to - 1] == 0x0D && le) --after_to;
    }
    out.append(subject.substr(copied, m.start - copied));
    build_replacement(r, scratch, subject, m, before_from, after_to, groups, rep);
    out += rep;
    ++count;
    copied = m.end;
  }
  out.append(subject.substr(copied));
  return count;
}

// Decodes each line, matches it alone and encodes it again if something in it was replaced; other
// lines are copied byte for byte. `stream_pos` and `line` must be carried unchanged from one block
// to the next.
Result<std::uint64_t> replace_utf16_lines(const Replacement& r, query::MatchScratch& scratch, const CancelToken& cancel,
                                          const std::uint8_t* block, std::size_t n, TextKind kind,
                                          std::string_view encoding, std::uint64_t& stream_pos, std::uint64_t& line,
                                          MappedBuffer& out) {
  const bool be = kind == TextKind::Utf16Be;
  BreakScan scan{block, n, stream_pos, kind, r.newline};
  std::string content, replaced, rep;
  std::vector<query::Span> groups;
  std::uint64_t count = 0;
  std::size_t from = 0;
  while (from < n) {
    if (cancel.cancelled()) return make_error(kCancelledText);
    std::size_t at = scan.find_next(from, n);
    const bool ended = at != kNoBreak;
    const std::size_t to = ended ? at : n;  // the line's bytes before its newline byte
    // [a, b) narrows to the line's text. The break is found at its 0x0A or 0x0D byte and the line
    // ends right after it, so the two byte orders differ: little-endian 41 00 0A 00 breaks at 2
    // and leaves the last 00 to begin the next line, while big-endian 00 41 00 0A breaks at 3 with
    // the newline's 00 still before it.
    std::size_t a = from, b = to;
    if (line == 0) a += std::min<std::size_t>(2, b - a);  // the byte-order mark
    else if (!be && b > a) a += 1;                         // the zero half of the break before
    if (be && ended && b > a && block[b - 1] == 0x00) --b;
    if (b - a >= 2) {
      // The carriage return stays outside the matched text, so `$` sees the end of the visible
      // line; it goes out again with the raw tail.
      bool cr = be ? (block[b - 2] == 0x00 && block[b - 1] == 0x0D) : (block[b - 2] == 0x0D && block[b - 1] == 0x00);
      if (cr) b -= 2;
    }
    content.clear();
    bool lossy = append_utf16_text(content, block + a, b - a, be);
    const std::size_t line_end = ended ? at + 1 : n;
    bool changed = false;
    // A line that did not decode cleanly is neither searched nor counted, since encoding it again
    // could not give back its bytes.
    if (!lossy) {
      const auto* t = reinterpret_cast<const std::uint8_t*>(content.data());
      query::MatchIterator it(*r.matcher.regex, scratch, t, content.size());
      replaced.clear();
      std::size_t copied = 0;
      for (;;) {
        auto next = it.next();
        if (!next) return next.error();
        if (!*next) break;
        const query::Span m = **next;
        replaced.append(content, copied, m.start - copied);
        // The content is a single line, so the whole of it serves as the context.
        build_replacement(r, scratch, content, m, 0, content.size(), groups, rep);
        replaced += rep;
        ++count;
        copied = m.end;
        changed = true;
      }
      if (changed) {
        replaced.append(content, copied, std::string::npos);
        // The head before a and the tail from b on are copied raw, which keeps the byte-order
        // mark, the stray zero half and the line's own break exactly as they were.
        out.append(reinterpret_cast<const char*>(block + from), a - from);
        out += encode_for_document(encoding, replaced);
        out.append(reinterpret_cast<const char*>(block + b), line_end - b);
      }
    }
    if (!changed) out.append(reinterpret_cast<const char*>(block + from), line_end - from);
    if (ended) ++line;
    from = line_end;
  }
  stream_pos += n;
  return count;
}

Result<ReplaceAllResult> replace_all(DocWrite& guard, const BigSearchArgs& query, std::string_view replacement,
                                     const CancelToken& cancel, const ScanSettings& settings,
                                     const std::filesystem::path& temp_folder) {
  BigDoc& doc = guard.doc();
  // These checks and the compiling of the query come before the working copy is created, so their
  // errors leave no file behind.
  if (auto s = check_base(doc); !s) return s.error();
  if (!doc.line_index->complete()) return make_error(kStillIndexingText);
  auto built = build_matcher(query.pattern, query.is_regex, query.case_sensitive, query.whole_word, query.dot_all,
                             doc.newline_byte);
  if (!built) return built.error();
  const Matcher& matcher = *built;
  const query::ReplacementTemplate tmpl =
      query::parse_replacement_template(replacement, matcher.regex->group_count(), matcher.regex->has_named_groups());
  const Replacement r{matcher, query.is_regex, query.preserve_case, tmpl, replacement, doc.newline_byte};

  auto created = create_working_copy(temp_folder);
  if (!created) return created.error();
  WorkingCopy copy = std::move(created).value();
  struct Discard {  // every way out but success deletes the working copy
    WorkingCopy* copy;
    ~Discard() {
      if (copy) discard_working_copy(*copy);
    }
  } discard{&copy};

  ReplaceAllResult result;
  bool done = false;
  // Chunks are cut at line starts and matched separately, so a query that could match across a
  // line break would miss matches at the cuts; dotAll and patterns that are not line-safe
  // therefore take the sequential walk.
  if (doc.kind == TextKind::Bytes && can_scan_in_parallel(doc, settings, true) && !query.dot_all &&
      is_line_safe(query.pattern, query.is_regex)) {
    const int fd = copy.handle->fd();
    StreamJobFactory make_job = [&]() -> StreamJob {
      // Matching writes to the scratch, so each job has its own, while the compiled regex is
      // shared. The shared pointer lets the job be copied, as std::function requires.
      auto scratch = std::make_shared<query::MatchScratch>(*matcher.regex);
      return [&, scratch](const std::uint8_t* data, std::size_t n, MappedBuffer& out) {
        return replace_block(r, *scratch, cancel, data, n, out);
      };
    };
    ScanOutcome outcome = stream_chunks(*doc.map, doc.base_len, doc.newline_byte, settings, cancel, make_job,
                                        [fd](const char* p, std::size_t n) { return write_all_fd(fd, p, n); });
    switch (outcome.end) {
      case ScanEnd::Cancelled: return make_error(kCancelledText);
      case ScanEnd::JobFailed:
      case ScanEnd::WriteFailed: return make_error(outcome.error);
      case ScanEnd::Failed: {
        // Start the sequential pass on a fresh file.
        discard_working_copy(copy);
        // The failed scan may already have written some chunks, and appending the sequential pass
        // to them would duplicate text.
        auto again = create_working_copy(temp_folder);
        if (!again) {
          // The first copy is already discarded, so the guard is disarmed to keep it from being
          // discarded twice.
          discard.copy = nullptr;
          return again.error();
        }
        // Assigning to the same variable keeps the guard's pointer good, and it now covers the new
        // file.
        copy = std::move(again).value();
        break;
      }
      case ScanEnd::Done:
      case ScanEnd::Stopped:
        result.count = outcome.total;
        result.parallel = true;
        done = true;
        break;
    }
  }
  if (!done) {
    BufferedWriter writer(copy.handle->fd());
    query::MatchScratch scratch(*matcher.regex);
    // The walk's callback answers just true or false, so the error text is carried out through
    // this variable.
    std::optional<std::string> failure;
    MappedBuffer block_out;
    std::uint64_t stream_pos = 0, line = 0;
    auto walked = walk_blocks(doc, [&](const std::uint8_t* data, std::size_t n) {
      block_out.clear();
      // An eighth of headroom spares most remaps when replacements are a little longer: an 8 MiB
      // block reserves 9 MiB. Longer output still grows the buffer.
      block_out.reserve(n + n / 8);
      auto replaced = doc.kind == TextKind::Bytes
                          ? replace_block(r, scratch, cancel, data, n, block_out)
                          : replace_utf16_lines(r, scratch, cancel, data, n, doc.kind, doc.encoding, stream_pos, line,
                                                block_out);
      if (!replaced) {
        failure = replaced.message();
        return false;
      }
      result.count += *replaced;
      if (auto s = writer.append(block_out.data(), block_out.size()); !s) {
        failure = s.message();
        return false;
      }
      return true;
    });
    if (!walked) return walked.error();
    if (cancel.cancelled()) return make_error(kCancelledText);
    if (failure) return make_error(*failure);
    // The buffered tail must reach the file before the document is rebased on it.
    if (auto s = writer.flush(); !s) return s.error();
  }
  // The last point at which a cancel takes effect; from here on the document is switched over.
  if (cancel.cancelled()) return make_error(kCancelledText);
  // Without a match the document keeps its present base, and the guard deletes the identical copy.
  if (result.count == 0) return result;
  if (auto s = rebase_document(doc, copy.path); !s) return s.error();
  doc.working_copy = std::move(copy);
  // The document owns the file now, so the guard must let go of it; a failed rebase returns
  // earlier and still deletes the copy.
  discard.copy = nullptr;
  doc.saved_reachable = false;
  return result;
}

}  // namespace ombrix::bigfile
