#include "json/tree/tree_commands.h"

#include <algorithm>
#include <memory>
#include <string>

#include "bigfile/big_doc.h"
#include "json/tools/text_reader.h"

namespace ombrix::json::tree {
namespace {

// Runs `scan` over the saved text of document `id` with its read lock held from the checks
// to the end of the scan, so that both see the same piece table.
template <class T, class Scan>
Result<T> with_saved_text(rpc::AppState& state, rpc::Id id, Scan scan) {
  auto missing = [](const std::string& text) -> Result<T> { return make_error(text); };
  return bigfile::with_read_doc(state, id, missing, [&](const bigfile::DocRead& guard) -> Result<T> {
    const bigfile::BigDoc& d = guard.doc();
    if (d.encoding != "UTF-8") return make_error("this file is UTF-16; JSON must be UTF-8");
    if (!d.pieces.empty() && !bigfile::is_unedited(d))
      return make_error("save your changes first: the tree reads the file as saved");
    std::uint64_t length = 0;
    if (!d.pieces.empty() && d.map && d.map->length() >= d.pieces.front().len) length = d.pieces.front().len;
    ScanText text(length, [&d](std::uint64_t offset, void* dst, std::size_t n) {
      return bigfile::read_piece(d, d.pieces.front(), offset, dst, n);
    });
    // A scanner error names its place by the line the viewer shows.
    auto located = [&d](const ScanError& e) {
      std::uint64_t line = bigfile::line_of_offset(d, bigfile::ByteOffset(e.offset)).value_or(1);
      return make_error(e.message + " (line " + std::to_string(line) + ")");
    };
    try {
      return scan(d, text, located);
    } catch (const TextChanged&) {
      return make_error(kTextChangedMessage);
    }
  });
}

}  // namespace

Result<JsonTreeNode> big_json_root(rpc::AppState& state, rpc::Id id) {
  return with_saved_text<JsonTreeNode>(state, id, [](const bigfile::BigDoc&, ScanText& text, auto located) {
    auto root = json_root_node(text);
    if (!root) return Result<JsonTreeNode>(located(root.error()));
    return Result<JsonTreeNode>(std::move(root).value());
  });
}

Result<JsonChildrenPage> big_json_children(rpc::AppState& state, rpc::Id id, std::uint64_t start,
                                           std::optional<std::uint64_t> resume, std::uint64_t first_index,
                                           std::uint64_t limit) {
  limit = std::clamp<std::uint64_t>(limit, 1, kMaxPageLimit);
  return with_saved_text<JsonChildrenPage>(state, id, [&](const bigfile::BigDoc&, ScanText& text, auto located) {
    // A resume offset before the container's first byte or past the text would list bytes
    // that belong to some other place of the file.
    if (resume && (*resume <= start || *resume > text.length()))
      return Result<JsonChildrenPage>(
          located(ScanError{start, "the resume offset " + std::to_string(*resume) + " is not inside this object or array"}));
    auto page = list_json_children(text, start, resume, first_index, limit);
    if (!page) return Result<JsonChildrenPage>(located(page.error()));
    return Result<JsonChildrenPage>(std::move(page).value());
  });
}

Result<std::uint64_t> big_json_count(rpc::AppState& state, rpc::Id id, std::uint64_t start) {
  return with_saved_text<std::uint64_t>(state, id, [&](const bigfile::BigDoc&, ScanText& text, auto located) {
    auto value = skip_json_value(text, start);
    if (!value) return Result<std::uint64_t>(located(value.error()));
    if (!value.value().count) return Result<std::uint64_t>(located(ScanError{start, "not an object or array"}));
    return Result<std::uint64_t>(*value.value().count);
  });
}

Result<std::uint64_t> big_line_of_offset(rpc::AppState& state, rpc::Id id, std::uint64_t offset) {
  return with_saved_text<std::uint64_t>(state, id, [&](const bigfile::BigDoc& doc, ScanText&, auto) {
    return Result<std::uint64_t>(bigfile::line_of_offset(doc, bigfile::ByteOffset(offset)).value_or(1));
  });
}

}  // namespace ombrix::json::tree
