// The framing of a language server's messages, both ways, fed in every split.
#include "lsp/frame_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::lsp {
namespace {

// Each call builds its own reader, so what is remembered between pieces belongs to one stream
// alone. `feed` adds the finished bodies to the same vector, which therefore holds them in stream
// order at the end. `piece` must not be zero, or the loop would never advance.
std::vector<std::string> read_all(const std::string& stream, std::size_t piece, FrameError* error = nullptr) {
  FrameReader reader;
  std::vector<std::string> bodies;
  // `substr` clips the last piece: a stream of 23 bytes in pieces of 7 is fed as 7, 7, 7 and 2.
  for (std::size_t at = 0; at < stream.size(); at += piece)
    reader.feed(std::string_view(stream).substr(at, piece), bodies);
  // Read after the last piece, so an error met midway has to outlast the feeds that follow it.
  if (error) *error = reader.error();
  return bodies;
}

TEST(FrameReader, ReadsTheSameMessagesInPiecesOfAnySize) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> bodies;
  } cases[] = {
      {"plain", "Content-Length: 2\r\n\r\n{}", {"{}"}},
      {"mixed case, blanks around the value, another header",
       "conTENT-length:   12  \r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{\"a\":123456}",
       {"{\"a\":123456}"}},
      {"LF only", "Content-Length: 3\n\nabc", {"abc"}},
      {"an unreadable length reads the next lines as headers",
       "Content-Length: abc\r\n\r\nContent-Length: 1\r\n\r\nx", {"x"}},
      {"the last length counts", "Content-Length: 1\r\nContent-Length: 3\r\n\r\nabc", {"abc"}},
      {"a negative length is no length", "Content-Length: 3\r\nContent-Length: -5\r\n\r\nContent-Length: 2\r\n\r\nok",
       {"ok"}},
      {"a plus sign", "Content-Length: +2\r\n\r\nok", {"ok"}},
      {"zero length", "Content-Length: 0\r\n\r\nContent-Length: 1\r\n\r\n!", {"", "!"}},
      {"lines without a colon and empty lines are passed over", "\r\nnoise\r\n\r\nContent-Length: 1\r\n\r\n1", {"1"}},
      {"a name with blanks around it", "  Content-Length  : 1\r\n\r\nz", {"z"}},
      {"a longer name is another header", "Content-Lengthy: 1\r\nContent-Length: 2\r\n\r\nab", {"ab"}},
      {"Unicode white space ends the line", "Content-Length: 2\xC2\xA0\r\n\r\nab", {"ab"}},
      {"the body is bytes, not lines", "Content-Length: 5\r\n\r\na\r\n\r\nContent-Length: 1\r\n\r\nb", {"a\r\n\r\n", "b"}},
      {"a body with an invalid byte keeps the stream in step",
       "Content-Length: 3\r\n\r\na\xFF" "bContent-Length: 1\r\n\r\nc", {"a\xFF" "b", "c"}},
      {"an unfinished body is held back", "Content-Length: 10\r\n\r\nshort", {}},
  };
  for (const auto& c : cases) {
    // Pieces of one byte part CR from LF, cut header names and cut bodies; the last size gives the
    // whole stream in one feed.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.stream.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      FrameError error;
      EXPECT_EQ(read_all(c.stream, piece, &error), c.bodies);
      // This holds for the unfinished body too: waiting for more bytes is not an error.
      EXPECT_EQ(error, FrameError::None);
    }
  }
}

TEST(FrameReader, ABrokenStreamStopsTheReader) {
  struct Case {
    const char* name;
    std::string stream;
    FrameError error;
    // The bodies completed before the break; they are still handed over.
    std::vector<std::string> bodies;
  } cases[] = {
      {"a header line that is not UTF-8", "Content-Length: 1\r\n\r\naX-\xFF: 1\r\n\r\nContent-Length: 1\r\n\r\nb",
       FrameError::HeaderNotUtf8, {"a"}},
      {"a length beyond the bound", "Content-Length: 67108865\r\n\r\nxyz", FrameError::TooLarge, {}},
      {"a length beyond 64 bits", "Content-Length: 99999999999999999999999\r\nContent-Length: 70000000000\r\n\r\n",
       FrameError::TooLarge, {}},
  };
  // In the first row "a" comes out, the line with the byte FF breaks the stream, and the
  // well-formed frame behind it yields nothing. In the last row the first length does not fit 64
  // bits, but the one after it does and is over the bound.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameError error;
    EXPECT_EQ(read_all(c.stream, 3, &error), c.bodies);
    EXPECT_EQ(error, c.error);
  }
  // The bound itself is allowed: nothing is held before the bytes come.
  FrameReader reader;
  std::vector<std::string> bodies;
  // 67108864 is 64 * 1024 * 1024, one less than the length refused above. The small `pending`
  // shows that the header was consumed and that the announced size is not counted as held.
  reader.feed("Content-Length: 67108864\r\n\r\n", bodies);
  EXPECT_EQ(reader.error(), FrameError::None);
  EXPECT_LT(reader.pending(), 16u);
}

TEST(FrameReader, AnEndlessHeaderLineIsBounded) {
  FrameReader reader;
  std::vector<std::string> bodies;
  const std::string chunk(1024 * 1024, 'h');
  // No chunk has a line end, so the reader can only go on collecting. 65 chunks of 1 MiB pass the
  // bound of 64 MiB, and the loop ends at the first error.
  for (int i = 0; i < 65 && reader.error() == FrameError::None; ++i) reader.feed(chunk, bodies);
  EXPECT_EQ(reader.error(), FrameError::TooLarge);
  EXPECT_LE(reader.pending(), kMaxFrameBytes);
}

TEST(FrameReader, FramesCountBytesNotCharacters) {
  EXPECT_EQ(frame_message("{}"), "Content-Length: 2\r\n\r\n{}");
  // The accented letter takes two bytes in UTF-8, so with its two quotes the body is 4 bytes long,
  // though it has 3 characters.
  EXPECT_EQ(frame_message("\"\xC3\xA9\""), "Content-Length: 4\r\n\r\n\"\xC3\xA9\"");
  EXPECT_EQ(frame_message(""), "Content-Length: 0\r\n\r\n");
}

TEST(FrameReader, LengthValues) {
  struct Case {
    const char* value;
    // Empty means unreadable, which differs from 0, a valid length. The largest 64-bit value
    // passes and the next one does not; "12a" is refused whole, not read as 12.
    std::optional<std::uint64_t> length;
  } cases[] = {{"0", 0},     {"+7", 7}, {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", {}},
               {"", {}},     {"+", {}}, {"-5", {}}, {"1 2", {}}, {"0x10", {}}, {"12a", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse_content_length(c.value), c.length);
  }
}

}  // namespace
}  // namespace ombrix::lsp
