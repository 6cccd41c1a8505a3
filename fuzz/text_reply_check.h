// The check shared by the packed-text-reply targets: `fs_read_text` of a file holding `bytes`
// (with an encoding label and a head size when given), read back by the page's rules (the
// interface's `unpackTextFile`): a 4-byte little-endian header length, the JSON header, the
// text, each decoded as lenient UTF-8 that keeps a leading U+FEFF, the header parsed as JSON
// and the text set as its "content". What the page gets must be exactly the file's text as
// the back end decoded it, the header must describe the file, and a head and its held rest
// must make up the whole text.
//
// The page's rules are rendered here in C++ rather than run in the page: the fuzzer then
// checks them on millions of replies. The page function itself is checked against the real
// back end by the browser suite.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "files/commands.h"
#include "files/read_text.h"
#include "files/text_stats.h"
#include "fuzz_input.h"
#include "support/command_harness.h"
#include "support/scratch.h"
#include "text/encoding/decoder.h"
#include "text/encoding/sniff.h"
#include "text/utf8.h"

namespace ombrix::fuzz::text_reply {


using namespace ::ombrix;
using ::ombrix::fuzz::as_bytes;
using ::ombrix::fuzz::shown;

inline const char* const kLabels[] = {"utf-8", "windows-1252", "Shift_JIS", "utf-16le", "UTF-16BE", "gb18030", "no such", ""};

// The command core with the text-file commands, as the program runs them.
inline testing::CommandHarness& harness() {
  static testing::CommandHarness h([] {
    rpc::CommandTable table;
    files::register_commands(table);
    return table;
  }());
  return h;
}

// The page's reading of a packed reply.
struct Unpacked {
  Json header;
  std::string content;
  bool header_utf8 = false;   // the page's lenient decoding changed nothing
  bool content_utf8 = false;
};

inline Unpacked unpack_text_file(const std::string& reply) {
  FUZZ_CHECK_MSG(reply.size() >= 4, "packed text reply too short");
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(reply[i])); };
  std::uint32_t n = byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
  FUZZ_CHECK_MSG(4 + static_cast<std::uint64_t>(n) <= reply.size(), "the header runs past the reply's end");
  std::string_view header(reply.data() + 4, n);
  std::string_view content(reply.data() + 4 + n, reply.size() - 4 - n);
  Unpacked u;
  u.header_utf8 = text::is_valid_utf8(header);
  u.content_utf8 = text::is_valid_utf8(content);
  try {
    u.header = Json::parse(text::to_valid_utf8(header));
  } catch (const Json::exception& e) {
    fuzz::fail("the header is JSON", __FILE__, __LINE__, shown(header) + "\n" + e.what());
  }
  u.content = text::to_valid_utf8(content);
  return u;
}

inline void check_split(std::string_view text, std::uint64_t head, std::size_t cut) {
  FUZZ_CHECK(cut <= head);
  std::size_t h = static_cast<std::size_t>(head);
  for (std::size_t pos = h; pos-- > h / 2;) {
    if (text[pos] == '\n') {
      FUZZ_CHECK_MSG(cut == pos + 1, "the head ends after the last line feed of its second half");
      return;
    }
  }
  auto fits = [&](std::size_t at) {
    if (at == 0) return true;
    bool continuation = (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    return !continuation && !(text[at - 1] == '\r' && text[at] == '\n');
  };
  FUZZ_CHECK_MSG(fits(cut), "the head ends on a character boundary, never between CR and LF");
  for (std::size_t at = cut + 1; at <= h; ++at) FUZZ_CHECK_MSG(!fits(at), "the head is as long as it can be");
}


// Reads the file through the command and checks the reply against the file's bytes.
inline void check_text_reply(const std::string& bytes, std::optional<std::string_view> label,
                             std::optional<std::uint64_t> head) {
  testing::CommandHarness& core = harness();
  static const std::string path = (core.dir / "file.txt").string();
  testing::write_file(path, bytes);
  Json args = {{"path", path}};
  if (label) args["encoding"] = *label;
  if (head) args["head"] = *head;
  rpc::Reply reply = core.call("fs_read_text", std::move(args));
  FUZZ_CHECK_MSG(std::holds_alternative<rpc::Bytes>(reply), testing::error_of(reply));
  Unpacked page = unpack_text_file(testing::bytes_of(reply));

  // What the back end means by this file.
  auto detected = text::encoding::detect_encoding(as_bytes(bytes), bytes.size(), label);
  std::string_view body = std::string_view(bytes).substr(detected.bom_length);
  text::encoding::Decoded decoded = text::encoding::decode(detected.encoding, body);
  files::EolStats eol = files::eol_statistics(decoded.text);

  // The page reads the header as it was written and the text without a lossy step.
  FUZZ_CHECK(page.header_utf8 && page.content_utf8);
  const Json& h = page.header;
  const char* keys[] = {"path", "content", "encoding", "hasBom", "eol", "size", "modifiedMs",
                        "hadDecodeErrors", "looksBinary", "mixedEol", "rest"};
  std::size_t k = 0;
  for (auto it = h.begin(); it != h.end(); ++it, ++k) FUZZ_CHECK_MSG(k < std::size(keys) && it.key() == keys[k], h.dump());
  FUZZ_CHECK_MSG(k >= 10, h.dump());
  FUZZ_CHECK(h["path"] == path && h["content"] == "");
  FUZZ_CHECK_MSG(h["encoding"] == text::encoding::encoding_name(detected.encoding), h.dump());
  FUZZ_CHECK(h["hasBom"] == (detected.bom_length != 0));
  FUZZ_CHECK(h["size"] == bytes.size() && h["modifiedMs"].is_number_unsigned());
  FUZZ_CHECK(h["hadDecodeErrors"] == decoded.had_errors);
  FUZZ_CHECK(h["looksBinary"] == files::looks_binary(as_bytes(bytes), bytes.size()));
  FUZZ_CHECK_MSG(h["eol"] == eol.eol && h["mixedEol"] == eol.mixed, h.dump());

  // The text, whole or as a head and its held rest.
  std::string text = page.content;
  bool split = head && *head != 0 && *head <= decoded.text.size() / 4 && decoded.text.size() > *head;
  FUZZ_CHECK_MSG(h.contains("rest") == split, h.dump());
  if (split) {
    FUZZ_CHECK(h["rest"].is_number_unsigned());
    Json token = {{"token", h["rest"]}};
    rpc::Reply held = core.call("fs_read_text_rest", token);
    FUZZ_CHECK_MSG(std::holds_alternative<rpc::Bytes>(held), testing::error_of(held));
    std::string rest_bytes = testing::bytes_of(held);
    FUZZ_CHECK(text::is_valid_utf8(rest_bytes));
    FUZZ_CHECK(testing::error_of(core.call("fs_read_text_rest", token)) == files::kRestGone);
    check_split(decoded.text, *head, text.size());
    text += rest_bytes;
  }
  FUZZ_CHECK_MSG(text == decoded.text, "text: " + shown(text) + "\nwant: " + shown(decoded.text));
}

}  // namespace ombrix::fuzz::text_reply
