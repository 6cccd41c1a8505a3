// Replace All in a large document: every match of a query in the text as it currently
// reads (unsaved edits included) is replaced in one streaming pass into a working copy,
// which then becomes the document's base. Unedited UTF-8 documents of 32 MiB and more are
// replaced in parallel chunks; the output is byte-identical whatever the path. Any failure
// or cancel leaves the document exactly as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bigfile/big_doc.h"
#include "bigfile/cancel.h"
#include "bigfile/scan/chunk_scan.h"
#include "bigfile/search/matcher.h"
#include "common/result.h"
#include "query/regex.h"
#include "query/replace_template.h"

namespace ombrix::bigfile {

inline constexpr std::size_t kReplaceWriterBytes = 4 * 1024 * 1024;

// How each match is replaced, shared read-only by the workers.
struct Replacement {
  const Matcher& matcher;
  bool is_regex = false;
  bool preserve_case = false;
  const query::ReplacementTemplate& tmpl;
  std::string_view text;  // the replacement as given
  std::uint8_t newline = 0x0A;
};

// Appends a block of whole UTF-8 lines, its matches replaced, to `out`; answers the number
// of replacements. "$`" and "$'" reach to the start of the match's line and the end of its
// last line, never further, so the result does not depend on where blocks are cut.
Result<std::uint64_t> replace_block(const Replacement& r, query::MatchScratch& scratch, const CancelToken& cancel,
                                    const std::uint8_t* block, std::size_t n, MappedBuffer& out);

// The same for one block of a UTF-16 document, line by line on the decoded text; lines that
// do not decode cleanly are copied unchanged. `stream_pos` and `line` carry over.
Result<std::uint64_t> replace_utf16_lines(const Replacement& r, query::MatchScratch& scratch, const CancelToken& cancel,
                                          const std::uint8_t* block, std::size_t n, TextKind kind,
                                          std::string_view encoding, std::uint64_t& stream_pos, std::uint64_t& line,
                                          MappedBuffer& out);

struct ReplaceAllResult {
  std::uint64_t count = 0;
  bool parallel = false;  // how it was done (not sent)
};

// The body of `big_replace_all`.
Result<ReplaceAllResult> replace_all(DocWrite& guard, const BigSearchArgs& query, std::string_view replacement,
                                     const CancelToken& cancel, const ScanSettings& settings = {},
                                     const std::filesystem::path& temp_folder = {});

}  // namespace ombrix::bigfile
