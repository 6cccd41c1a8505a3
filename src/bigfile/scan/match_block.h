// Matching one block of whole lines for large-file search: counting every match (up to
// five million), recording the first ones with their line, column and a short preview.
// Shared by the sequential walk and the parallel chunk workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bigfile/cancel.h"
#include "bigfile/index/newlines.h"
#include "bigfile/search/matcher.h"
#include "bigfile/units.h"
#include "common/result.h"
#include "query/regex.h"

namespace ombrix::bigfile {

inline constexpr std::uint64_t DEFAULT_MAX_RESULTS = 10000;
inline constexpr std::uint64_t MATCH_COUNT_CAP = 5'000'000;
inline constexpr std::uint64_t kMatchPreviewBefore = 40;
inline constexpr std::uint64_t kMatchPreviewBytes = 400;

struct BigMatch {
  LineNo line;
  std::uint64_t col = 0;  // bytes from the line's start
  std::uint64_t len = 0;
  std::string preview;
  std::uint64_t preview_col = 0;  // bytes of `preview` before the match
  bool operator==(const BigMatch&) const = default;
};

struct SearchTally {
  std::uint64_t limit = DEFAULT_MAX_RESULTS;
  std::vector<BigMatch> matches;
  std::uint64_t total = 0;  // MATCH_COUNT_CAP + 1 stands for more
  bool truncated = false;
};

// What a block match needs besides the block: the matcher and this thread's scratch.
struct BlockMatcher {
  const Matcher& matcher;
  query::MatchScratch& scratch;
  const CancelToken& cancel;
};

// Matches a block of a byte-oriented document whose first line is `first_line`. Answers
// false once the count passed MATCH_COUNT_CAP or the job was cancelled.
Result<bool> match_block(const BlockMatcher& m, const std::uint8_t* block, std::size_t n, LineNo first_line,
                         std::uint8_t newline, SearchTally& tally);

// The preview of a match [s, e) whose line starts at q, in a block of n bytes.
void byte_preview(const std::uint8_t* block, std::size_t n, std::size_t q, std::size_t s, std::uint8_t newline,
                  std::string& preview, std::uint64_t& preview_col);

// Matches one block of a UTF-16 document line by line on the decoded text. `stream_pos`
// (bytes fed before this block) and `line` (lines before it) carry over between blocks.
Result<bool> match_utf16_lines(const BlockMatcher& m, const std::uint8_t* block, std::size_t n, TextKind kind,
                               std::uint8_t newline, std::uint64_t& stream_pos, LineNo& line, SearchTally& tally);

}  // namespace ombrix::bigfile
