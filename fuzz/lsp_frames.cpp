// A language server's output as the reader splits it into messages. The first byte chooses
// how the rest is cut into reads; whatever the cuts, the reader hands out the same bodies
// and stops at the same point as when it is given everything at once, every body is exactly
// as long as its header said, and it never holds more than its bound.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "lsp/frame_reader.h"

namespace {

using namespace ombrix;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::size_t step = 1 + in.number(63);
  const std::string_view stream = in.rest();

  lsp::FrameReader whole;
  std::vector<std::string> whole_bodies;
  whole.feed(stream, whole_bodies);

  lsp::FrameReader cut;
  std::vector<std::string> cut_bodies;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    cut.feed(stream.substr(at, step), cut_bodies);
    FUZZ_CHECK(cut.pending() <= lsp::kMaxFrameBytes);
  }
  FUZZ_CHECK(cut.error() == whole.error());
  FUZZ_CHECK_MSG(cut_bodies == whole_bodies, fuzz::shown(stream));
  std::size_t total = 0;
  for (const auto& body : whole_bodies) total += body.size();
  FUZZ_CHECK(total <= stream.size());
  // Framing what was read gives back a stream that reads as the same bodies.
  std::string again;
  for (const auto& body : whole_bodies) again += lsp::frame_message(body);
  lsp::FrameReader reread;
  std::vector<std::string> reread_bodies;
  reread.feed(again, reread_bodies);
  FUZZ_CHECK(reread.error() == lsp::FrameError::None);
  FUZZ_CHECK(reread_bodies == whole_bodies);
  return 0;
}
