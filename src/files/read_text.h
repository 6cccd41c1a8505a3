// Reading a text file for the editor: the whole file, decoded to UTF-8, measured, and put
// into one binary answer behind its header's frame, optionally cut into a head that is
// answered at once and a rest that is held until the page fetches it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "text/encoding/encoding.h"
#include "rpc/app_state.h"
#include "rpc/command.h"

namespace ombrix::files {

// Four times the largest large-file threshold: bigger files belong to the large-file engine,
// and reading them whole would take several times their size in memory.
inline constexpr std::uint64_t kMaxTextFileSize = 1ull << 30;

// How many rests are held at most before the next one empties the table.
inline constexpr std::size_t kMaxHeldRests = 8;

inline constexpr const char* kRestGone = "this part of the file is no longer held";

struct TextFileHeader {
  std::string path;
  std::string encoding;
  bool has_bom = false;
  std::string eol;
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;
  bool had_decode_errors = false;
  bool looks_binary = false;
  bool mixed_eol = false;
  std::optional<std::uint32_t> rest;
};

// The bytes that go in front of a read's text in its answer, for its header. The command row
// defines the answer's format; the reader only makes room for them, so that the text can go
// from the file straight into the answer.
using TextFrame = std::string (*)(const TextFileHeader& header);

// Decoded text in a buffer of its own (the file's bytes themselves when they were UTF-8).
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(std::unique_ptr<char[]> data, std::size_t offset, std::size_t length)
      : data_(std::move(data)), offset_(offset), length_(length) {}
  std::string_view view() const { return {data_.get() + offset_, length_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t offset_ = 0;
  std::size_t length_ = 0;
};

struct TextFile {
  TextFileHeader header;  // without `rest`
  TextBuffer text;
};

// Reads and decodes a regular file. Errors read "{path}: {error}".
Result<TextFile> load_text_file(const std::string& path, std::optional<std::string_view> label);

// Where a rest is held: the shared state, for the page that read the head.
struct RestHolder {
  rpc::AppState& state;
  std::uint64_t owner = 0;  // rpc::CallerId of that page
};

// The answer of `fs_read_text`: the frame of the header, then the text (or its head, with the
// rest held in `state.pending_rests` under the header's `rest` token).
Result<rpc::Bytes> read_text_file(const RestHolder& state, const std::string& path, std::optional<std::string_view> label,
                                  std::optional<std::uint64_t> head, TextFrame frame);

// Stores a rest under a new token; a full table is emptied first.
std::uint32_t hold_rest(const RestHolder& holder, std::string rest);

// Removes and answers the rest held under the token.
std::optional<std::string> take_rest(rpc::AppState& state, std::uint32_t token);

}  // namespace ombrix::files
