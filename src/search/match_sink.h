// The per-file collector of a folder search: finds the matches again inside each block the
// searcher hands over and turns them into `SearchMatch` records (preview window, UTF-16
// columns in the file's display encoding, at most 1,000 records per block), counting them
// against the search's limit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "query/regex.h"
#include "search/search_match.h"
#include "search/searcher.h"
#include "text/encoding/encoding.h"

namespace ombrix::search {

inline constexpr std::size_t kPreviewBytes = 400;
inline constexpr std::size_t kPreviewLead = 40;
inline constexpr std::size_t kMatchesPerBlock = 1000;

// The UTF-16 length of bytes in an encoding (malformed sequences count as one U+FFFD).
std::uint64_t utf16_len(text::encoding::Encoding encoding, const std::uint8_t* bytes, std::size_t n);

// What the sink shares with the rest of the search.
struct SinkShared {
  std::uint64_t* total = nullptr;  // records taken by the whole search (on its one thread)
  std::uint64_t max_results = 0;
  std::function<void(SearchMatch&&)> append;  // batching and sending
};

class MatchSink : public BlockSink {
 public:
  // `path_text` goes into the records; `file_path` is read again for the encoding guess.
  MatchSink(std::string path_text, std::string file_path, const query::Regex& regex, query::MatchScratch& scratch,
            SinkShared& shared)
      : path_text_(std::move(path_text)), file_path_(std::move(file_path)), re_(regex), scratch_(scratch), shared_(shared) {}

  Result<bool> block(const std::uint8_t* bytes, std::size_t n, std::uint64_t first_line,
                     std::size_t first_match) override;

  bool capped() const { return capped_; }
  // The display encoding once chosen (UTF-8 while unset).
  std::optional<text::encoding::Encoding> display_encoding() const { return encoding_; }

 private:
  void choose_encoding();
  // `plain`: the block is ASCII and shown as UTF-8.
  void take(const std::uint8_t* b, std::size_t n, std::uint64_t first_line, std::size_t s, std::size_t e, bool plain);

  // The path for the records, made at the file's first record.
  const std::shared_ptr<const std::string>& record_path();

  std::string path_text_;
  std::shared_ptr<const std::string> record_path_;
  std::string file_path_;
  const query::Regex& re_;
  query::MatchScratch& scratch_;
  SinkShared& shared_;
  std::optional<text::encoding::Encoding> encoding_;
  bool capped_ = false;
};

}  // namespace ombrix::search
