// The packed text reply of `fs_read_text` for any file that the reader takes in its first
// read (see text_reply_check.h for what is checked). Files past the first read, which the
// reader streams in pieces, are text_reply_stream's: each of those costs a mebibyte, and
// here every input stays small and quick.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "text_reply_check.h"

using namespace ombrix;
using namespace ombrix::fuzz::text_reply;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  std::uint8_t choice = in.byte();
  std::optional<std::string_view> label;
  if (choice & 1) label = kLabels[(choice >> 1) % std::size(kLabels)];
  std::optional<std::uint64_t> head;
  if (choice & 0x10) head = in.number(0xFFFF);
  in.byte();  // the streaming target's choice, read alike so that both take the same inputs
  check_text_reply(std::string(in.rest()), label, head);
  return 0;
}
