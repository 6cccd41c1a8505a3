// The sequential feed of a document's text, edited or not, as blocks of whole lines: every
// block begins at a line start and, but for the document's last one, ends just after a
// line break. Blocks are cut after the first line break at least 8 MiB into a piece; a
// line that runs over a piece boundary arrives whole, copied into a carry buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "bigfile/big_doc.h"
#include "common/result.h"

namespace ombrix::bigfile {

// One block; the bytes are borrowed for the call only. Answers true to go on.
using BlockSink = std::function<bool(const std::uint8_t* data, std::size_t n)>;

// The caller holds the document's read lock for the whole walk. Pieces outside their
// source are skipped; a base file that shrank under the document stops the walk with the
// lost-file text (its bytes are gone, so any answer would be wrong).
Status walk_blocks(const BigDoc& doc, const BlockSink& sink, std::uint64_t block_bytes = INDEX_CHUNK_BYTES);

}  // namespace ombrix::bigfile
