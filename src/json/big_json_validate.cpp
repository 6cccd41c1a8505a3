/*
 * Checks an open large document in two passes over one positional reader, first for valid UTF-8
 * and then for JSON syntax. Faults in the text become a failed result with line and column, while
 * a document that cannot be checked at all gives a plain error. Both passes run inside the read
 * guard's callback, because the reader holds references into the guarded document.
 */
#include "json/big_json_validate.h"

#include <memory>

#include "bigfile/big_doc.h"
#include "json/tools/format_json_stream.h"
#include "json/tools/line_column.h"
#include "json/tools/utf8_scan.h"

namespace ombrix::json {
namespace {

Result<JsonToolResult> check_document(const bigfile::BigDoc& doc, bool jsonc) {
  if (doc.encoding != "UTF-8") return make_error("this file is UTF-16; JSON must be UTF-8");
  TextReader reader;
  if (!doc.pieces.empty()) {
    if (!bigfile::is_unedited(doc)) return make_error("save your changes first: validation checks the file as saved");
    const bigfile::Piece& piece = doc.pieces.front();
    if (doc.map && doc.map->length() >= piece.len) {
      reader.length = piece.len;
      reader.read = [&doc, &piece](std::uint64_t offset, char* dst, std::size_t n) {
        return bigfile::read_piece(doc, piece, offset, dst, n);
      };
    }
  }
  // With no pieces, or a mapping shorter than the piece, the reader yields no bytes, so nothing
  // past the mapping is touched.
  if (!reader.read) reader.read = [](std::uint64_t, char*, std::size_t) -> std::size_t { return 0; };

  // Encoding goes first, so a bad byte is reported even when a syntax error stands before it.
  Utf8Scan utf8 = scan_utf8(reader);
  if (utf8.shrank) return make_error(kTextChangedMessage);
  if (utf8.first_invalid) {
    LineColumn at = line_column_in(reader, *utf8.first_invalid);
    return JsonToolResult::failure({at.line, at.column, "not valid UTF-8 text (JSON must be UTF-8)"});
  }
  return check_json_text(reader, jsonc);
}

}  // namespace

Result<JsonToolResult> big_json_validate(rpc::AppState& state, rpc::Id id, bool jsonc) {
  auto missing = [](const std::string& text) -> Result<JsonToolResult> { return make_error(text); };
  // Writers of the document (edits, saves) wait until the check is over.
  return bigfile::with_read_doc(state, id, missing, [&](const bigfile::DocRead& guard) -> Result<JsonToolResult> {
    return check_document(guard.doc(), jsonc);
  });
}

}  // namespace ombrix::json
