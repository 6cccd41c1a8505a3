#include "bigfile/follow.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <vector>

#include "bigfile/filter/filter.h"

namespace ombrix::bigfile {
namespace {

std::string read_range(const BaseFile& base, std::uint64_t from, std::size_t n) {
  std::string out(n, '\0');
  out.resize(base.read(from, out.data(), n));
  return out;
}

bool followable(const BigDoc& doc) {
  bool plain = doc.pieces.empty() || is_unedited(doc);
  return !is_dirty(doc) && plain && doc.line_index->complete() && doc.encoding == "UTF-8" && doc.map;
}

// Line breaks and checkpoints of the bytes [from, to) that follow `newlines` known breaks.
struct Extension {
  std::uint64_t newlines = 0;
  std::vector<std::uint64_t> checkpoints;
};

Result<Extension> scan_appended(const BaseFile& base, std::uint8_t nl, std::uint64_t from, std::uint64_t to,
                                std::uint64_t newlines) {
  Extension ext;
  ext.newlines = newlines;
  const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(INDEX_CHUNK_BYTES, to - from));
  auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  while (from < to) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, to - from));
    if (base.read(from, buf.get(), n) < n) return make_error("the file shrank while it was read");
    std::uint64_t here = count_byte(buf.get(), n, nl);
    // Checkpoints only where the count crosses a multiple of the stride; each search goes
    // on from the last checkpoint, so the chunk is passed over once.
    std::uint64_t k = LINE_CHECKPOINT_STRIDE - ext.newlines % LINE_CHECKPOINT_STRIDE;
    std::size_t pos = 0;
    for (std::uint64_t placed = 0; placed + k <= here; k = LINE_CHECKPOINT_STRIDE) {
      std::uint64_t seen = 0;
      std::size_t at = find_nth_byte(buf.get() + pos, n - pos, nl, k, &seen);
      if (at == kNoBreak) break;
      pos += at + 1;
      placed += k;
      ext.checkpoints.push_back(from + pos);
    }
    ext.newlines += here;
    from += n;
  }
  return ext;
}

}  // namespace

std::string_view appended_name(Appended a) {
  switch (a) {
    case Appended::Grew: return "grew";
    case Appended::Replaced: return "replaced";
    case Appended::Unchanged: break;
  }
  return "unchanged";
}

void set_follow_mark(BigDoc& doc) {
  FollowMark mark;
  mark.len = doc.base_len;
  if (doc.map) {
    std::uint64_t L = doc.map->length();
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(kFollowMarkBytes, L));
    mark.head = read_range(*doc.map, 0, k);
    mark.tail = read_range(*doc.map, L - k, k);
  }
  doc.follow_mark = std::move(mark);
}

Result<BigFollowResult> follow_document(rpc::AppState& state, DocWrite& guard) {
  BigDoc& doc = guard.doc();
  BigFollowResult result;
  auto answer = [&](Appended a) {
    result.appended = a;
    result.info = big_info_of(doc);
    return result;
  };
  // A file truncated under the document is not the document's file any more: the
  // interface reopens it.
  if (!check_base(doc)) return answer(Appended::Replaced);
  if (!followable(doc)) return answer(Appended::Unchanged);
  if (!doc.follow_mark || doc.follow_mark->len != doc.base_len) set_follow_mark(doc);

  struct stat st;
  if (::stat(doc.base_path.c_str(), &st) != 0) return make_error(doc.base_path.string() + ": " + error_text(errno));
  // Another file under the same name (a log rotated by renaming): the document's own file
  // is no longer what the name shows.
  if (static_cast<std::uint64_t>(st.st_ino) != doc.map->inode() ||
      static_cast<std::uint64_t>(st.st_dev) != doc.map->device())
    return answer(Appended::Replaced);
  const std::uint64_t L = doc.base_len;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == L) return answer(Appended::Unchanged);
  if (size < L) {  // truncated, as log rotation by copying does: the document's bytes are gone
    (void)doc.map->shrank();
    return answer(Appended::Replaced);
  }

  auto grown = doc.map->with_length(size);
  const FollowMark& mark = *doc.follow_mark;
  if (read_range(*grown, 0, mark.head.size()) != mark.head ||
      read_range(*grown, L - mark.tail.size(), mark.tail.size()) != mark.tail)
    return answer(Appended::Replaced);

  const std::uint64_t known = doc.line_index->read([](const LineIndexData& d) { return d.newlines; });
  auto ext = scan_appended(*grown, doc.newline_byte, L, size, known);
  if (!ext) return answer(Appended::Replaced);  // it changed again under us
  doc.line_index->write([&](LineIndexData& d) {
    d.checkpoints.insert(d.checkpoints.end(), ext->checkpoints.begin(), ext->checkpoints.end());
    d.newlines = ext->newlines;
    d.indexed_bytes = size;
  });
  doc.base_len = size;
  doc.pieces = {Piece{0, size, 0, true}};
  doc.map = std::move(grown);
  set_follow_mark(doc);

  if (std::shared_ptr<BigFilter> filter = find_filter(state, doc.id)) {
    if (auto s = extend_filter(guard, *filter); !s) return s.error();
    result.filter_total = filter->lines.count;
  }
  return answer(Appended::Grew);
}

}  // namespace ombrix::bigfile
