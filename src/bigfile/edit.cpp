/*
 * Turns line edits into changes of a piece table, a list of spans that point into the mapped base
 * file or into an add buffer and carry their count of line breaks. The line functions check that
 * the document can be edited, find the byte range of their lines and pass it to apply_edit, which
 * cuts the list at both ends, drops what lies between and puts in a piece for the new bytes. Undo
 * and redo exchange whole piece lists. The add buffer only grows here, because lists in the
 * history still point into it.
 */
#include "bigfile/edit.h"

#include <algorithm>

#include "bigfile/index/base_scan.h"
#include "bigfile/lines.h"
#include "bigfile/text/codec.h"
#include "text/utf8.h"

namespace ombrix::bigfile {
namespace {

std::uint64_t lines_before(const BigDoc& doc, std::uint64_t y) { return base_breaks_before(doc, y); }

bool is_ascii(std::string_view text) {
  // The cast matters: where char is signed, bytes from 0x80 up are negative and would pass the
  // comparison.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string misread_prefix(const std::string& encoding) {
  return "Large-file mode shows this file as UTF-8, but its bytes look like " + encoding + ": ";
}

bool index_complete(const BigDoc& doc) { return doc.line_index->complete(); }

// Line edits need both the mapped base and a complete index, as line numbers cannot be placed
// reliably before that. Undo and redo only swap lists and skip this check.
Status editable(const BigDoc& doc) {
  if (!doc.map) return make_error(lost_file_text(doc.id));
  if (!index_complete(doc)) return make_error(kStillIndexingText);
  return {};
}

}  // namespace

std::uint64_t base_breaks_before(const BigDoc& doc, std::uint64_t y) {
  // g whole strides of breaks lie before offset c, so only the bytes from c to y are read. With g
  // = 3 and 17 breaks in that span the answer is 3 * LINE_CHECKPOINT_STRIDE + 17.
  auto [g, c] = doc.line_index->checkpoint_before(y);
  // Held to the mapped length so that nothing past the end is read; without a map only the
  // checkpoint's share is counted.
  std::uint64_t end = std::min(y, doc.map ? doc.map->length() : 0);
  std::uint64_t n = doc.map && end > c ? count_base_breaks(*doc.map, doc.kind, doc.newline_byte, c, end) : 0;
  return g * LINE_CHECKPOINT_STRIDE + n;
}

std::string misread_line_text(const std::string& encoding, LineNo line) {
  return misread_prefix(encoding) + "line " + std::to_string(line.value + 1) +
         " holds bytes it cannot show, and changing it would replace them. Delete the line, or open the file in "
         "the editor with its encoding.";
}

std::string misread_text_text(const std::string& encoding) {
  return misread_prefix(encoding) + "only ASCII text can be written into it here; other characters would be stored "
                                    "in the wrong encoding.";
}

std::string misread_replace_all_text(const std::string& encoding) {
  return misread_prefix(encoding) + "Replace All could change bytes inside characters it cannot show, so it is "
                                    "off for this file.";
}

std::string normalize_line_breaks(std::string_view text, Eol eol) {
  std::string_view ending = eol_bytes(eol);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '\r' is dropped only in front of '\n'; a lone one is kept as text. With a "\r\n" ending,
    // "a\r\nb\rc\n" becomes "a\r\nb\rc\r\n".
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // "\r\n" counts as "\n"
    if (c == '\n')
      out += ending;
    else
      out.push_back(c);
  }
  return out;
}

// Walks the pieces with `at` as the document offset of piece k. A piece with start 100 and len 50
// at document offset 0, cut at 20, becomes 100 with len 20 and 120 with len 30, and the index of
// the second is returned. An offset already on a boundary cuts nothing; one at or past the end
// answers the number of pieces.
std::size_t split_piece_at(BigDoc& doc, ByteOffset offset) {
  const std::uint64_t x = offset.value;
  std::uint64_t at = 0;
  for (std::size_t k = 0; k < doc.pieces.size(); ++k) {
    Piece piece = doc.pieces[k];
    if (x == at) return k;
    if (x < at + piece.len) {
      std::uint64_t p = x - at;
      std::uint64_t m;
      if (piece.original) {
        auto [g1, c1] = doc.line_index->checkpoint_before(piece.start);
        auto [g2, c2] = doc.line_index->checkpoint_before(piece.start + p);
        (void)c1;
        (void)c2;
        if (g1 == g2 && doc.map)  // both ends after the same checkpoint: count the span itself
          m = count_base_breaks(*doc.map, doc.kind, doc.newline_byte, piece.start, piece.start + p);
        else
          m = lines_before(doc, piece.start + p) - lines_before(doc, piece.start);
      } else {
        m = count_newlines(doc.kind, doc.newline_byte,
                           reinterpret_cast<const std::uint8_t*>(doc.add_buffer.data()) + piece.start,
                           static_cast<std::size_t>(p), piece.start);
      }
      // Without the cap the unsigned piece.newlines - m would wrap for the right half; a piece
      // recorded with 5 breaks and a count of 7 gives 5 and 0.
      if (m > piece.newlines) m = piece.newlines;  // a base that changed under us
      doc.pieces[k] = Piece{piece.start, p, m, piece.original};
      doc.pieces.insert(doc.pieces.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                        Piece{piece.start + p, piece.len - p, piece.newlines - m, piece.original});
      return k + 1;
    }
    at += piece.len;
  }
  return doc.pieces.size();
}

Status apply_edit(DocWrite& guard, ByteOffset at, ByteOffset until, std::string_view bytes) {
  BigDoc& doc = guard.doc();
  const std::uint64_t a = at.value, b = until.value;
  if (!index_complete(doc)) return make_error(kStillIndexingText);
  std::uint64_t size = doc_size(doc);
  std::uint64_t from = std::min(a, size);
  // An end before the start makes an empty range: at 10 with until 4 is a pure insertion at 10.
  // Both ends are held to the document's size.
  std::uint64_t to = b >= from ? b : a;
  to = std::min(to, size);
  // Outside UTF-8 a code unit takes two bytes here, so an odd offset or length would shift the
  // pairing of the bytes that follow.
  if (doc.encoding != "UTF-8" && ((from & 1) || (to & 1) || (bytes.size() & 1)))
    return make_error("internal: a " + doc.encoding + " edit must cover whole code units");

  // The count has to be right before the list is copied and cut, since split_piece_at caps the
  // left half by it and takes the right half from it.
  if (is_unedited(doc)) doc.pieces[0].newlines = line_break_count(doc);
  // Pushed after the checks and before the first change, so a refused edit leaves no undo step.
  // The list is copied, not the text.
  doc.undo.push_back(doc.pieces);
  if (doc.undo.size() > UNDO_LIMIT) {
    doc.undo.pop_front();
    // Dropping the oldest list moves the saved state one step nearer the front, 3 to 2 for
    // example. If the dropped list was the saved state itself, undo can no longer get back to it.
    if (doc.saved_depth == 0)
      doc.saved_reachable = false;
    else
      --doc.saved_depth;
  }
  doc.redo.clear();

  // The start is cut first: the cut at `to` then falls at or after i and leaves i valid. When both
  // offsets are equal, i and j are equal too and nothing is erased.
  std::size_t i = split_piece_at(doc, ByteOffset(from));
  std::size_t j = split_piece_at(doc, ByteOffset(to));
  doc.pieces.erase(doc.pieces.begin() + static_cast<std::ptrdiff_t>(i),
                   doc.pieces.begin() + static_cast<std::ptrdiff_t>(j));
  if (!bytes.empty()) {
    // Taken before the append, as the new piece begins where the buffer ends now: 12 bytes added
    // to a buffer of 500 give start 500 and len 12.
    std::uint64_t start = doc.add_buffer.size();
    std::uint64_t n = count_newlines(doc.kind, doc.newline_byte, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size(), start);
    doc.add_buffer.append(bytes);
    doc.pieces.insert(doc.pieces.begin() + static_cast<std::ptrdiff_t>(i), Piece{start, bytes.size(), n, false});
  }
  std::erase_if(doc.pieces, [](const Piece& p) { return p.len == 0; });
  // The list is never left empty: a document with all its text deleted keeps one piece of length
  // 0.
  if (doc.pieces.empty()) doc.pieces.push_back(Piece{doc.add_buffer.size(), 0, 0, false});
  return {};
}

Result<BigInfo> replace_line(DocWrite& guard, LineNo line, std::string_view text) {
  BigDoc& doc = guard.doc();
  if (auto s = editable(doc); !s) return s.error();
  auto range = line_content_range(doc, line);
  if (!range) return make_error(kLineOutOfRangeText);
  // Measures the line being replaced, not the new text; a line of exactly the limit still passes.
  if (range->second.value - range->first.value > MAX_EDIT_LINE_BYTES)
    return make_error("Line " + std::to_string(line.value + 1) +
                      " is longer than 16 MB and cannot be edited in large-file mode.");
  if (doc.misread_encoding) {
    if (!is_ascii(text)) return make_error(misread_text_text(*doc.misread_encoding));
    std::string old(static_cast<std::size_t>(range->second.value - range->first.value), '\0');
    // Cut to the bytes really read, so that the zero filling is not judged as part of the line.
    old.resize(read_text(doc, range->first.value, old.data(), old.size()));
    if (!text::is_valid_utf8(old)) return make_error(misread_line_text(*doc.misread_encoding, line));
  }
  // Line breaks are settled first and the encoding applied last, so the endings are encoded along
  // with the text.
  std::string bytes = encode_for_document(doc.encoding, normalize_line_breaks(text, doc.eol));
  if (auto s = apply_edit(guard, range->first, range->second, bytes); !s) return s.error();
  return big_info_of(doc);
}

Result<BigInfo> delete_lines(DocWrite& guard, LineNo first_line, LineNo last_line) {
  BigDoc& doc = guard.doc();
  const std::uint64_t from = first_line.value, to = last_line.value;
  if (auto s = editable(doc); !s) return s.error();
  std::uint64_t total = line_break_count(doc) + 1;
  if (to < from || to >= total) return make_error(kLineOutOfRangeText);
  auto first = line_content_range(doc, LineNo(from));
  if (!first) return make_error(kLineOutOfRangeText);
  std::uint64_t start = first->first.value, end;
  if (to + 1 < total) {
    auto next = line_content_range(doc, LineNo(to + 1));
    if (!next) return make_error(kLineOutOfRangeText);
    end = next->first.value;
  } else {
    end = doc_size(doc);
    if (from > 0) {
      auto before = line_content_range(doc, LineNo(from - 1));
      if (!before) return make_error(kLineOutOfRangeText);
      start = before->second.value;  // the break that ended the line before goes too
    }
  }
  if (auto s = apply_edit(guard, ByteOffset(start), ByteOffset(end), {}); !s) return s.error();
  return big_info_of(doc);
}

Result<BigInfo> insert_lines(DocWrite& guard, LineNo line, std::string_view text) {
  BigDoc& doc = guard.doc();
  const std::uint64_t at = line.value;
  if (auto s = editable(doc); !s) return s.error();
  if (doc.misread_encoding && !is_ascii(text)) return make_error(misread_text_text(*doc.misread_encoding));
  std::uint64_t total = line_break_count(doc) + 1;
  std::string normalized = normalize_line_breaks(text, doc.eol);
  std::uint64_t position;
  std::string bytes;
  // Past the last line the ending goes in front of the text, otherwise behind it. Putting "x" into
  // "a\nb" at 1 gives "a\nx\nb", at 2 it gives "a\nb\nx".
  if (at >= total) {
    position = doc_size(doc);
    bytes = std::string(eol_bytes(doc.eol)) + normalized;
  } else {
    auto range = line_content_range(doc, line);
    if (!range) return make_error(kLineOutOfRangeText);
    position = range->first.value;
    bytes = normalized + std::string(eol_bytes(doc.eol));
  }
  if (auto s = apply_edit(guard, ByteOffset(position), ByteOffset(position), encode_for_document(doc.encoding, bytes)); !s)
    return s.error();
  return big_info_of(doc);
}

BigInfo undo_edit(DocWrite& guard) {
  BigDoc& doc = guard.doc();
  if (!doc.undo.empty()) {
    // The current list must be saved for redo before it is overwritten; moving it spares a copy of
    // the whole list.
    doc.redo.push_back(std::move(doc.pieces));
    doc.pieces = std::move(doc.undo.back());
    doc.undo.pop_back();
  }
  return big_info_of(doc);
}

BigInfo redo_edit(DocWrite& guard) {
  BigDoc& doc = guard.doc();
  if (!doc.redo.empty()) {
    doc.undo.push_back(std::move(doc.pieces));
    doc.pieces = std::move(doc.redo.back());
    doc.redo.pop_back();
  }
  return big_info_of(doc);
}

}  // namespace ombrix::bigfile
