#include "shell/core/protocol.h"

#include <gtest/gtest.h>

namespace ombrix::shell {
namespace {

TEST(Protocol, ReadsEachKindOfPageMessage) {
  auto call = parse_page_message(R"({"t":"call","id":7,"cmd":"fs_stat","args":{"path":"/x"}})");
  ASSERT_TRUE(std::holds_alternative<CallMessage>(call));
  EXPECT_EQ(std::get<CallMessage>(call).id, 7u);
  EXPECT_EQ(std::get<CallMessage>(call).cmd, "fs_stat");
  EXPECT_EQ(std::get<CallMessage>(call).args, Json({{"path", "/x"}}));

  auto shell = parse_page_message(R"({"t":"shell","id":4294967295,"op":"window.setTitle"})");
  ASSERT_TRUE(std::holds_alternative<ShellMessage>(shell));
  EXPECT_EQ(std::get<ShellMessage>(shell).id, 4294967295u);
  EXPECT_TRUE(std::get<ShellMessage>(shell).args.is_object()) << "absent args read as an empty object";

  auto listen = parse_page_message(R"({"t":"listen","event":"open-paths"})");
  ASSERT_TRUE(std::holds_alternative<ListenMessage>(listen));
  EXPECT_TRUE(std::get<ListenMessage>(listen).subscribe);
  auto unlisten = parse_page_message(R"({"t":"unlisten","event":"open-paths"})");
  EXPECT_FALSE(std::get<ListenMessage>(unlisten).subscribe);
}

TEST(Protocol, MalformedMessagesGetAClearTextAndTheirIdWhenItCanBeRead) {
  struct Case {
    const char* text;
    std::optional<CallId> id;
    const char* error;
  };
  const Case cases[] = {
      {"not json", std::nullopt, "malformed message: not JSON (parse error at line 1, column 2"},
      {"[1,2]", std::nullopt, "malformed message: expected a JSON object"},
      {R"({"id":3})", 3, "malformed message: \"t\" must be one of call, shell, listen or unlisten"},
      {R"({"t":"cast","id":3})", 3, "malformed message: unknown kind \"cast\""},
      {R"({"t":"call","id":-1,"cmd":"x"})", std::nullopt, "malformed message: \"id\" must be a whole number"},
      {R"({"t":"call","id":1.5,"cmd":"x"})", std::nullopt, "malformed message: \"id\" must be a whole number"},
      {R"({"t":"call","id":4294967296,"cmd":"x"})", std::nullopt, "malformed message: \"id\" must be a whole number"},
      {R"({"t":"call","id":9,"cmd":5})", 9, "malformed message: \"cmd\" must be a string"},
      {R"({"t":"shell","id":9})", 9, "malformed message: \"op\" must be a string"},
      {R"({"t":"call","id":9,"cmd":"x","args":[1]})", 9, "malformed message: \"args\" must be an object"},
      {R"({"t":"listen","event":""})", std::nullopt, "malformed message: \"event\" must be a non-empty string"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_page_message(c.text);
    ASSERT_TRUE(std::holds_alternative<ProtocolError>(parsed)) << c.text;
    const auto& error = std::get<ProtocolError>(parsed);
    EXPECT_EQ(error.id, c.id) << c.text;
    EXPECT_EQ(error.text.rfind(c.error, 0), 0u) << c.text << " -> " << error.text;
  }
}

TEST(Protocol, OversizedMessageIsRefusedWithoutReadingIt) {
  std::string big = R"({"t":"call","id":42,"cmd":"fs_write_text","args":{"content":")" + std::string(2000, 'x') + "\"}}";
  auto parsed = parse_page_message(big, 1000);
  ASSERT_TRUE(std::holds_alternative<ProtocolError>(parsed));
  EXPECT_EQ(std::get<ProtocolError>(parsed).id, 42u);
  EXPECT_EQ(std::get<ProtocolError>(parsed).text,
            "message too large: " + std::to_string(big.size()) + " bytes (the limit is 1000 bytes)");
  // Exactly at the limit is still read.
  std::string fits = R"({"t":"call","id":1,"cmd":"x"})";
  EXPECT_TRUE(std::holds_alternative<CallMessage>(parse_page_message(fits, fits.size())));
}

TEST(Protocol, DeepNestingIsRefusedBeforeAnythingRecursesIntoIt) {
  auto nested = [](int depth) {
    return R"({"t":"call","id":9,"cmd":"x","args":{"v":)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}}";
  };
  // The message object and "args" are two levels; the array fills the rest up to the limit.
  auto fits = parse_page_message(nested(1022));
  ASSERT_TRUE(std::holds_alternative<CallMessage>(fits));
  Json copy = std::get<CallMessage>(fits).args;
  EXPECT_EQ(copy, std::get<CallMessage>(fits).args);

  for (int depth : {1023, 200000}) {
    auto refused = parse_page_message(nested(depth));
    ASSERT_TRUE(std::holds_alternative<ProtocolError>(refused)) << depth;
    EXPECT_EQ(std::get<ProtocolError>(refused).id, 9u);
    EXPECT_EQ(std::get<ProtocolError>(refused).text, "malformed message: nested deeper than 1024 levels");
  }
}

TEST(Protocol, EncodesAnswersAndEvents) {
  EXPECT_EQ(encode_ok(3, Json::array({1, "a"})), R"({"t":"ok","id":3,"v":[1,"a"]})");
  EXPECT_EQ(encode_ok_raw(3, R"({"a":1})"), R"({"t":"ok","id":3,"v":{"a":1}})");
  EXPECT_EQ(encode_err(5, "Command x not found"), R"({"t":"err","id":5,"e":"Command x not found"})");
  EXPECT_EQ(encode_fault("bad \"x\""), R"({"t":"fault","e":"bad \"x\""})");
  EXPECT_EQ(encode_bytes_header(9), R"({"t":"bytes","id":9})");
  EXPECT_EQ(encode_event_batch({{"a", 1}, {"b", nullptr}}),
            R"({"t":"ev","batch":[{"name":"a","p":1},{"name":"b","p":null}]})");
}

TEST(Protocol, BytesFrameStartsWithTheIdLittleEndian) {
  std::string frame = encode_bytes_frame(0x01020304u, rpc::Bytes{0xff, 0x00, 0x41});
  ASSERT_EQ(frame.size(), 7u);
  EXPECT_EQ(frame.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(frame.substr(4), std::string("\xff\x00\x41", 3));
}

TEST(Protocol, InvalidUtf8NeverBreaksATextFrame) {
  // A file name or a handler's raw text may carry bytes that are not UTF-8.
  std::string bad = "a\xff" "b";
  EXPECT_EQ(encode_err(1, bad), "{\"t\":\"err\",\"id\":1,\"e\":\"a\xef\xbf\xbd" "b\"}");
  EXPECT_EQ(encode_ok(1, Json(bad)), "{\"t\":\"ok\",\"id\":1,\"v\":\"a\xef\xbf\xbd" "b\"}");
  EXPECT_EQ(encode_ok_raw(1, "\"a\xff\""), "{\"t\":\"ok\",\"id\":1,\"v\":\"a\xef\xbf\xbd\"}");
}

}  // namespace
}  // namespace ombrix::shell
