// Searching one file: the matcher over its lines (line mode) or over its whole text
// (multi-line mode), handing every block of matching lines to a sink with the number of its
// first line. Binary files: in line mode the search ends before the line holding the first
// NUL byte; in multi-line mode a NUL in the first 65,536 bytes skips the file and a block
// holding a NUL ends it. The cancel flag is looked at between buffers and between blocks, so
// a huge file stops too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "query/regex.h"
#include "search/matcher.h"

namespace ombrix::search {

inline constexpr std::size_t kLineBuffer = 65536;
inline constexpr std::size_t kBinaryProbe = 65536;
// Multi-line mode holds a whole file; a larger one is searched line by line instead.
inline constexpr std::uint64_t kWholeFileLimit = 268435456;

class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // A block of whole lines (in line mode one line without its LF). No match starts before
  // `first_match` (a literal's first occurrence, which the searcher has found already).
  // Answers whether the file's search goes on; an error ends the file.
  virtual Result<bool> block(const std::uint8_t* bytes, std::size_t n, std::uint64_t first_line,
                             std::size_t first_match = 0) = 0;
};

struct FileSearch {
  const query::Matcher* matcher = nullptr;
  query::MatchScratch* scratch = nullptr;
  bool multiline = false;
  const std::atomic<bool>* cancel = nullptr;
  std::uint64_t whole_file_limit = kWholeFileLimit;
  // The line buffer, kept from file to file; none: one of the search's own.
  std::vector<std::uint8_t>* line_buffer = nullptr;
};

struct FileOutcome {
  bool too_large_for_multiline = false;  // searched line by line instead
};

// Opening, reading and matching-limit errors end the file with the error's text; what the
// sink already took stands.
Result<FileOutcome> search_file(const std::string& path, const FileSearch& how, BlockSink& sink);

}  // namespace ombrix::search
