// The page's messages as the shell reads them, then the arguments of a call decoded into a
// record of every kind of member, then the answers written back. Whatever arrives, reading
// answers a message or an error, a call's arguments decode or fail with the decoder's text,
// and everything sent back is JSON in valid UTF-8 that reads back as what was sent.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rpc/args.h"
#include "text/utf8.h"
#include "files/save.h"
#include "fuzz_input.h"
#include "shell/core/protocol.h"

namespace {

using namespace ombrix;
using fuzz::FuzzInput;

struct Record {
  std::string text;
  bool flag = false;
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  double number = 0;
  std::optional<std::string> maybe_text;
  std::optional<std::uint32_t> maybe_id;
  std::vector<std::string> list;
  std::optional<std::vector<std::int64_t>> maybe_numbers;
  Json any;
  rpc::BorrowedText borrowed;
  std::optional<files::WriteOptions> options;
};

const std::vector<rpc::Field<Record>>& fields() {
  static const std::vector<rpc::Field<Record>> table = {
      rpc::field("text", &Record::text),       rpc::field("flag", &Record::flag),
      rpc::field("u8", &Record::u8),           rpc::field("u16", &Record::u16),
      rpc::field("u32", &Record::u32),         rpc::field("u64", &Record::u64),
      rpc::field("i32", &Record::i32),         rpc::field("i64", &Record::i64),
      rpc::field("number", &Record::number),   rpc::field("maybeText", &Record::maybe_text),
      rpc::field("maybeId", &Record::maybe_id), rpc::field("list", &Record::list),
      rpc::field("maybeNumbers", &Record::maybe_numbers), rpc::field("any", &Record::any),
      rpc::field("borrowed", &Record::borrowed), rpc::field("options", &Record::options),
  };
  return table;
}

bool valid_utf8(std::string_view s) { return text::is_valid_utf8(fuzz::as_bytes(s), s.size()); }

// What the page reads from a text frame: JSON in valid UTF-8.
Json read_sent(const std::string& frame) {
  FUZZ_CHECK_MSG(valid_utf8(frame), fuzz::shown(frame));
  try {
    return Json::parse(frame);
  } catch (const Json::exception& e) {
    fuzz::fail("a frame the shell sends is JSON", __FILE__, __LINE__, fuzz::shown(frame) + "\n" + e.what());
  }
}

void check_arguments(const shell::CallMessage& call) {
  FUZZ_CHECK(call.args.is_object());
  // The payload outlives the record: a borrowed text points into it.
  rpc::Payload payload(call.args);
  auto decoded = rpc::decode_args<Record>(call.cmd, payload, fields());
  if (!decoded) {
    const std::string& text = decoded.message();
    FUZZ_CHECK_MSG(text.rfind("invalid args `", 0) == 0, text);
    Json sent = read_sent(shell::encode_err(call.id, text));
    FUZZ_CHECK(sent["e"] == text);
    return;
  }
  // Each member holds the value the page sent under its key.
  const Json& args = call.args;
  if (args.contains("text")) FUZZ_CHECK(Json(decoded->text) == args["text"]);
  if (args.contains("u64")) FUZZ_CHECK(Json(decoded->u64) == args["u64"]);
  if (args.contains("i64")) FUZZ_CHECK(Json(decoded->i64) == args["i64"]);
  if (args.contains("i32")) FUZZ_CHECK(Json(decoded->i32) == args["i32"]);
  if (args.contains("borrowed")) FUZZ_CHECK(decoded->borrowed.text == args["borrowed"].get_ref<const std::string&>());
  if (args.contains("maybeId") && !args["maybeId"].is_null()) FUZZ_CHECK(Json(*decoded->maybe_id) == args["maybeId"]);
  if (args.contains("list")) FUZZ_CHECK(Json(decoded->list) == args["list"]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  // A limit below the input's size now and then, so that the refusal of an oversized
  // message (which reads its id without parsing) is exercised too.
  std::size_t limit = shell::kDefaultMaxMessageBytes;
  if (in.byte() < 16) limit = static_cast<std::size_t>(in.number(255));
  std::string_view text = in.rest();

  shell::PageMessage message = shell::parse_page_message(text, limit);
  if (auto* call = std::get_if<shell::CallMessage>(&message)) {
    check_arguments(*call);
    Json sent = read_sent(shell::encode_ok(call->id, call->args));
    FUZZ_CHECK(sent["id"] == call->id);
    FUZZ_CHECK_MSG(sent["v"] == call->args, sent["v"].dump() + "\n" + call->args.dump());
  } else if (auto* op = std::get_if<shell::ShellMessage>(&message)) {
    FUZZ_CHECK(op->args.is_object());
  } else if (auto* listen = std::get_if<shell::ListenMessage>(&message)) {
    FUZZ_CHECK(!listen->event.empty());
  } else {
    const auto& error = std::get<shell::ProtocolError>(message);
    FUZZ_CHECK(!error.text.empty());
    Json sent = read_sent(error.id ? shell::encode_err(*error.id, error.text) : shell::encode_fault(error.text));
    FUZZ_CHECK(sent["e"].is_string());
    if (valid_utf8(error.text)) FUZZ_CHECK(sent["e"] == error.text);
  }

  // Answers whose text comes from elsewhere (file names, raw JSON from a tool) may be any
  // bytes: what goes out is still valid UTF-8.
  read_sent(shell::encode_fault(text));
  std::string raw = shell::encode_ok_raw(7, text);
  FUZZ_CHECK(valid_utf8(raw));
  return 0;
}
