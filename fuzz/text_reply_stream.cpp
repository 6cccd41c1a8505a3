// The packed text reply of `fs_read_text` for files past the reader's first read, which it
// streams in pieces (see text_reply_check.h for what is checked): the input's first part
// repeated past the first read, then the rest once, so that the line endings may change late.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "text/encoding/sniff.h"
#include "text/utf8.h"
#include "text_reply_check.h"

using namespace ombrix;
using namespace ombrix::fuzz::text_reply;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  std::uint8_t choice = in.byte();
  std::optional<std::string_view> label;
  if (choice & 1) label = kLabels[(choice >> 1) % std::size(kLabels)];
  std::optional<std::uint64_t> head;
  if (choice & 0x10) head = in.number(0xFFFF) * 64;
  in.byte();  // read alike by text_reply, so that both take the same inputs
  // Well-formed UTF-8 in the detector's sample, so that the statistical detector (slow on a
  // mebibyte) is not asked and the reader takes its streaming path.
  std::string part = text::to_valid_utf8(in.piece(255));
  if (part.empty()) part = "\n";
  std::string bytes;
  bytes.reserve(text::encoding::kDetectorSample + 2 + part.size() + in.remaining());
  while (bytes.size() <= text::encoding::kDetectorSample + 1) bytes += part;
  bytes += in.rest();
  check_text_reply(bytes, label, head);
  return 0;
}
