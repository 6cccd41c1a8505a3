/*
 * Finds the lines of a document that match a query, or with invert those that do not, and serves
 * them in pages. compute_filter scans the base in parallel chunks where it can and otherwise walks
 * the document in order; both ways mark lines through filter_line_run. big_filter stores the
 * finished set under the document's id, and big_filter_lines turns positions in it back into lines
 * and reads their text. When the file grows, extend_filter resumes at the last line seen, so
 * last_line and last_line_start must stay in step with the set.
 */
#include "bigfile/filter/filter.h"

#include <cstring>

#include "bigfile/edit.h"
#include "bigfile/lines.h"
#include "bigfile/search/search.h"
#include "bigfile/search/walk.h"

namespace ombrix::bigfile {
namespace {

constexpr const char* kStillIndexingFilterText = "still indexing: the filter can run once indexing finishes";

// True for an empty list and for the single zero-length piece that apply_edit leaves when no text
// remains.
bool has_no_pieces(const BigDoc& doc) {
  return doc.pieces.empty() || (doc.pieces.size() == 1 && !doc.pieces[0].original && doc.pieces[0].len == 0);
}

// Feeds base bytes [from, to) as runs of whole lines (the last may end without a break).
template <class Sink>
Status walk_base_lines(const BigDoc& doc, std::uint64_t from, std::uint64_t to, Sink&& sink) {
  std::vector<std::uint8_t> buf;
  std::size_t kept = 0;  // a partial line carried over at the buffer's start
  while (from < to) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(INDEX_CHUNK_BYTES, to - from));
    buf.resize(kept + want);
    if (doc.map->read(from, buf.data() + kept, want) < want) return make_error(lost_file_text(doc.id));
    from += want;
    std::size_t n = kept + want;
    // Except at the end of the range, a run is cut just after its last break and the rest is
    // carried over. A buffer of "ab\ncd" hands on "ab\n", and "cd" moves to the front for the next
    // read to continue. A buffer without a break hands on nothing and grows instead.
    std::size_t cut = n;
    if (from < to) {
      const void* last = ::memrchr(buf.data(), doc.newline_byte, n);
      cut = last ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(last) - buf.data()) + 1 : 0;
    }
    if (cut > 0) {
      if (auto s = sink(buf.data(), cut); !s) return s;
      std::memmove(buf.data(), buf.data() + cut, n - cut);
    }
    kept = n - cut;
  }
  if (kept > 0) return sink(buf.data(), kept);
  return {};
}

// Keeps the query itself with the filter, so that extend_filter can build the same matcher again
// later.
std::shared_ptr<BigFilter> new_filter(const BigSearchArgs& q, bool invert) {
  auto f = std::make_shared<BigFilter>();
  f->pattern = q.pattern;
  f->is_regex = q.is_regex;
  f->case_sensitive = q.case_sensitive;
  f->whole_word = q.whole_word;
  f->invert = invert;
  return f;
}

// One past the last line break of the base's first `len` bytes, or 0.
Result<std::uint64_t> last_line_start_of_base(const BigDoc& doc, std::uint64_t len) {
  std::vector<std::uint8_t> buf;
  std::uint64_t end = len;
  // Reads backwards in blocks of 64 KiB, so usually only the tail is touched. "ab\ncd" gives 3;
  // bytes that end in a break give their own length, the start of the empty last line.
  while (end > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(64 * 1024, end));
    buf.resize(n);
    if (doc.map->read(end - n, buf.data(), n) < n) return make_error(lost_file_text(doc.id));
    if (const void* hit = ::memrchr(buf.data(), doc.newline_byte, n))
      return end - n + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - buf.data()) + 1;
    end -= n;
  }
  return std::uint64_t{0};
}

}  // namespace

Result<RunStop> filter_line_run(const Matcher& matcher, query::MatchScratch& scratch, const CancelToken& cancel,
                                const std::uint8_t* run, std::size_t n, std::uint8_t newline, std::uint64_t first,
                                bool invert, std::uint64_t& next, LineSet& set) {
  std::size_t p = 0;
  std::uint64_t d = first;
  while (p < n) {
    if (cancel.cancelled()) return make_error(kCancelledText);
    auto found = matcher.regex->find(scratch, run, n, p);
    if (!found) return found.error();
    if (!*found) break;
    const std::size_t m = (*found)->start;
    d += count_byte(run + p, m - p, newline);
    if (!invert) {
      set.set_range(d, 1);
    } else {
      if (next < d) set.set_range(next, d - next);
      next = d + 1;
    }
    const void* nl = m < n ? std::memchr(run + m, newline, n - m) : nullptr;
    // The match sits on a last line without a break, so d stays on that line and the whole run
    // counts as read.
    if (!nl) {
      p = n;
      break;
    }
    p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nl) - run) + 1;
    ++d;
  }
  return RunStop{d, p};
}

Result<FilterOutcome> compute_filter(const DocGuard& guard, const BigSearchArgs& query, bool invert,
                                     const CancelToken& cancel, const ScanSettings& settings) {
  const BigDoc& doc = guard.doc();
  if (doc.encoding != "UTF-8") return make_error("filtering works on UTF-8 files; this one is " + doc.encoding);
  if (auto s = check_base(doc); !s) return s.error();
  const bool complete = doc.line_index->complete();
  auto built = build_matcher(query.pattern, query.is_regex, query.case_sensitive, query.whole_word, false,
                             doc.newline_byte);
  if (!built) return built.error();
  const Matcher& matcher = *built;
  const std::uint8_t nl = doc.newline_byte;
  FilterOutcome out;
  out.filter = new_filter(query, invert);
  BigFilter& filter = *out.filter;

  // Failing either test is no error; the walk further down handles such documents and patterns.
  if (can_scan_in_parallel(doc, settings, false) && is_line_safe(query.pattern, query.is_regex)) {
    struct ChunkLines {
      std::vector<std::uint64_t> words;
      std::uint64_t lines = 0;
    };
    ChunkJobFactory<ChunkLines> make_job = [&]() -> ChunkJob<ChunkLines> {
      // Each job gets a scratch of its own because matching writes to it, while the compiled
      // pattern is shared. The job holds it by shared pointer, so it lives as long as the job.
      auto scratch = std::make_shared<query::MatchScratch>(*matcher.regex);
      return [&, scratch](const std::uint8_t* data, std::size_t n, std::uint64_t) -> Result<ChunkLines> {
        ChunkLines chunk;
        if (n == 0) return chunk;
        LineSet local;
        std::uint64_t next = 0;
        // A chunk does not know how many lines lie before it, so it numbers its own from 0 and is
        // never inverted; the merge moves the numbers, and the inversion is done once on the whole
        // set.
        auto r = filter_line_run(matcher, *scratch, cancel, data, n, nl, 0, false, next, local);
        if (!r) return r.error();
        chunk.words = std::move(local.words);
        // The run counted the breaks before its stop; only the rest is counted here.
        chunk.lines = r->line + count_byte(data + r->pos, n - r->pos, nl) + (data[n - 1] != nl ? 1 : 0);
        return chunk;
      };
    };
    LineSet set;
    std::uint64_t covered = 0;
    std::function<bool(std::uint64_t, ChunkLines&&)> merge = [&](std::uint64_t, ChunkLines&& chunk) {
      set.append_chunk(covered, chunk.words, chunk.lines);
      covered += chunk.lines;
      return true;
    };
    ScanOutcome outcome = scan_chunks<ChunkLines>(*doc.map, doc.base_len, nl, settings, cancel, make_job, merge);
    if (outcome.end == ScanEnd::Cancelled) return make_error(kCancelledText);
    if (outcome.end == ScanEnd::JobFailed) return make_error(outcome.error);
    if (outcome.end == ScanEnd::Done) {
      auto start = last_line_start_of_base(doc, doc.base_len);
      if (!start) return start.error();
      // A base that ends in a break has one more, empty line that no chunk counted. "a\nb\n"
      // covers 2 lines and its last start equals its length 4, so it has 3 lines; "a\nb" has 2. An
      // empty base counts as one line.
      std::uint64_t line_count = covered + (*start == doc.base_len && doc.base_len > 0 ? 1 : 0);
      if (doc.base_len == 0) line_count = 1;
      if (invert) set.complement(line_count);
      set.rebuild_ranks();
      filter.lines = std::move(set);
      filter.last_line = LineNo(line_count - 1);
      filter.last_line_start = ByteOffset(*start);
      out.path = FilterPath::Parallel;
      return out;
    }
    // Failed: the sequential scan below computes the same set.
  }

  const bool edited = !is_unedited(doc) && !has_no_pieces(doc);
  // Only an edited document has to wait for the index; an unedited one can be filtered while
  // indexing goes on.
  if (edited && !complete) return make_error(kStillIndexingFilterText);
  out.path = edited ? FilterPath::PieceWalk : FilterPath::Sequential;
  query::MatchScratch scratch(*matcher.regex);
  // `line` and `stream` are the line number and byte offset at which the next block begins. `next`
  // is carried across blocks too, so an inverted range may reach from one into another.
  std::uint64_t next = 0, line = 0, stream = 0, last_start = 0;
  std::optional<std::string> failure;
  auto walked = walk_blocks(doc, [&](const std::uint8_t* data, std::size_t n) {
    auto r = filter_line_run(matcher, scratch, cancel, data, n, nl, line, invert, next, filter.lines);
    if (!r) {
      // The walk's callback can only say whether to go on, so the message leaves through `failure`
      // and is reported after the walk.
      failure = r.message();
      return false;
    }
    line += count_byte(data, n, nl);
    if (const void* last = ::memrchr(data, nl, n))
      last_start = stream + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(last) - data) + 1;
    stream += n;
    return true;
  });
  if (!walked) return walked.error();
  if (failure) return make_error(*failure);
  // filter_line_run looks at the token only before each find, so a cancel that came during the
  // last one is caught here, before the result can be stored.
  if (cancel.cancelled()) return make_error(kCancelledText);
  const std::uint64_t line_count = line + 1;
  if (invert && next < line_count) filter.lines.set_range(next, line_count - next);
  filter.lines.rebuild_ranks();
  filter.last_line = LineNo(line_count - 1);
  filter.last_line_start = ByteOffset(last_start);
  return out;
}

Result<std::uint64_t> big_filter(rpc::AppState& state, const DocGuard& guard, const BigSearchArgs& query, bool invert,
                                 const CancelToken& cancel, const ScanSettings& settings) {
  const BigDoc& doc = guard.doc();
  auto computed = compute_filter(guard, query, invert, cancel, settings);
  // Returns before the table is touched, so a failed or cancelled run leaves the earlier filter in
  // place.
  if (!computed) return computed.error();
  std::shared_ptr<BigFilter> filter = std::move(computed->filter);
  // Read before the pointer is moved into the table, after which `filter` is empty.
  const std::uint64_t count = filter->lines.count;
  std::shared_ptr<BigFilter> old = state.big_filters.with([&](auto& table) {
    auto& slot = table[doc.id];
    return std::exchange(slot, std::move(filter));
  });
  old.reset();  // the replaced filter is freed outside the table's lock
  return count;
}

std::shared_ptr<BigFilter> find_filter(rpc::AppState& state, rpc::Id id) {
  return state.big_filters.with([&](auto& table) -> std::shared_ptr<BigFilter> {
    auto it = table.find(id);
    return it == table.end() ? nullptr : it->second;
  });
}

Result<FilterPage> big_filter_lines(rpc::AppState& state, const DocGuard& guard, std::uint64_t start,
                                    std::uint64_t count) {
  const BigDoc& doc = guard.doc();
  // The filter is changed in place only under the document's write lock (follow mode), so
  // with the read lock held it can be read after the table's lock is released.
  std::shared_ptr<BigFilter> filter = find_filter(state, doc.id);
  if (!filter) return make_error("no filter");
  FilterPage page;
  const LineSet& set = filter->lines;
  page.total = set.count;
  // The addition saturates, so a huge start cannot wrap round to a small end. With 50 kept lines,
  // start 40 and count 20 end at 50.
  const std::uint64_t end = std::min(saturating_add(start, std::min(count, kMaxFilterPageLines)), set.count);
  const bool complete = doc.line_index->complete();
  std::uint64_t limit = UINT64_MAX;
  if (!complete) limit = line_break_count(doc);
  std::uint64_t budget = PAGE_BYTE_LIMIT;
  for (std::uint64_t k = start; k < end && budget > 0; ++k) {
    std::uint64_t n = set.select(k);
    if (n >= limit) break;
    BigLines one = read_big_lines(guard, LineNo(n), 1);
    std::string text = one.lines.empty() ? std::string() : std::move(one.lines[0]);
    // The cut moves back to the start of a UTF-8 character so that none is halved. For "aé", 3
    // bytes, and a budget of 2, byte 2 continues the é, so the cut falls to 1 and "a" is sent.
    // Setting the budget to 0 then ends the page.
    if (text.size() > budget) {
      std::size_t cut = static_cast<std::size_t>(budget);
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      text.resize(cut);
      budget = 0;
    } else {
      budget -= text.size();
    }
    page.lines.emplace_back(LineNo(n), std::move(text));
  }
  return page;
}

void big_filter_clear(rpc::AppState& state, rpc::Id id) {
  std::shared_ptr<BigFilter> removed = state.big_filters.with([&](auto& table) {
    std::shared_ptr<BigFilter> out;
    if (auto it = table.find(id); it != table.end()) {
      out = std::move(it->second);
      table.erase(it);
    }
    return out;
  });
  // Released after the table's lock is given up, as in big_filter; for an id without a filter
  // there is nothing to free.
  removed.reset();
}

Status extend_filter(const DocWrite& guard, BigFilter& filter) {
  const BigDoc& doc = guard.doc();
  if (!is_unedited(doc) && !has_no_pieces(doc)) return make_error("the file has unsaved changes");
  auto built = build_matcher(filter.pattern, filter.is_regex, filter.case_sensitive, filter.whole_word, false,
                             doc.newline_byte);
  if (!built) return built.error();
  const Matcher& matcher = *built;
  query::MatchScratch scratch(*matcher.regex);
  const std::uint64_t old = filter.last_line.value;
  LineSet& set = filter.lines;
  set.truncate_at(old);
  std::uint64_t next = old, line = old;
  const std::uint64_t text_len = doc.map ? std::min(doc.base_len, doc.map->length()) : 0;
  const std::uint64_t from = std::min(filter.last_line_start.value, text_len);
  std::optional<std::string> failure;
  auto walked = walk_base_lines(doc, from, text_len, [&](const std::uint8_t* data, std::size_t n) -> Status {
    // A default token never cancels. Stopping part way would leave the set cut off at the old last
    // line.
    auto r = filter_line_run(matcher, scratch, CancelToken(), data, n, doc.newline_byte, line, filter.invert, next, set);
    if (!r) return r.error();
    line += count_byte(data, n, doc.newline_byte);
    return {};
  });
  if (!walked) return walked;
  const std::uint64_t o = line_break_count(doc);
  // o is the number of the last line and belongs to the range, hence the + 1: next 8 and o 10 add
  // three lines. The test keeps the unsigned difference from wrapping when the last line itself
  // matched.
  if (filter.invert && next <= o) set.set_range(next, o - next + 1);
  set.rebuild_ranks();
  filter.last_line = LineNo(o);
  filter.last_line_start = line_start_offset(*doc.line_index, doc.map.get(), LineNo(o)).value_or(ByteOffset(0));
  return {};
}

}  // namespace ombrix::bigfile
