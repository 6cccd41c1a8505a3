/*
 * Pins down the messages between page and shell as plain functions, with no state carried from one
 * test to the next. Inbound, parse_page_message turns text into one of the message kinds or a
 * ProtocolError that keeps the call's id where it can be read, and place_parts then puts texts
 * sent separately into the arguments. Outbound, replies and event batches become an OutMessage
 * whose JSON lists under "parts" where the texts beside it belong, and encode_pieces cuts what is
 * too long for one frame. Error texts are compared literally, in full or by their start, so
 * rewording one in the protocol code shows up here.
 */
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

  // 4294967295 is the largest 32-bit unsigned value and still a valid id; 4294967296 is refused in
  // the next test.
  auto shell = parse_page_message(R"({"t":"shell","id":4294967295,"op":"window.setTitle"})");
  ASSERT_TRUE(std::holds_alternative<ShellMessage>(shell));
  EXPECT_EQ(std::get<ShellMessage>(shell).id, 4294967295u);
  EXPECT_TRUE(std::get<ShellMessage>(shell).args.is_object()) << "absent args read as an empty object";

  auto ack = parse_page_message(R"({"t":"ack","n":12})");
  ASSERT_TRUE(std::holds_alternative<AckMessage>(ack));
  EXPECT_EQ(std::get<AckMessage>(ack).received, 12u);

  auto listen = parse_page_message(R"({"t":"listen","event":"open-paths"})");
  ASSERT_TRUE(std::holds_alternative<ListenMessage>(listen));
  EXPECT_TRUE(std::get<ListenMessage>(listen).subscribe);
  // No check of the kind is needed first: std::get throws on another alternative, and the test
  // fails by that.
  auto unlisten = parse_page_message(R"({"t":"unlisten","event":"open-paths"})");
  EXPECT_FALSE(std::get<ListenMessage>(unlisten).subscribe);
}

TEST(Protocol, MalformedMessagesGetAClearTextAndTheirIdWhenItCanBeRead) {
  struct Case {
    const char* text;
    // nullopt: no usable id, because it is absent or because it is negative, fractional or past 32
    // bits.
    std::optional<CallId> id;
    const char* error;
  };
  // An id in range is kept even when another field is at fault, so the caller waiting on it can be
  // answered: a numeric "cmd" beside id 9 still reports 9.
  const Case cases[] = {
      {"not json", std::nullopt, "malformed message: not JSON (parse error at line 1, column 2"},
      {"[1,2]", std::nullopt, "malformed message: expected a JSON object"},
      {R"({"id":3})", 3, "malformed message: \"t\" must be one of call, shell, listen, unlisten or ack"},
      {R"({"t":"cast","id":3})", 3, "malformed message: unknown kind \"cast\""},
      {R"({"t":"call","id":-1,"cmd":"x"})", std::nullopt, "malformed message: \"id\" must be a whole number"},
      {R"({"t":"call","id":1.5,"cmd":"x"})", std::nullopt, "malformed message: \"id\" must be a whole number"},
      {R"({"t":"call","id":4294967296,"cmd":"x"})", std::nullopt, "malformed message: \"id\" must be a whole number"},
      {R"({"t":"call","id":9,"cmd":5})", 9, "malformed message: \"cmd\" must be a string"},
      {R"({"t":"shell","id":9})", 9, "malformed message: \"op\" must be a string"},
      {R"({"t":"call","id":9,"cmd":"x","args":[1]})", 9, "malformed message: \"args\" must be an object"},
      {R"({"t":"listen","event":""})", std::nullopt, "malformed message: \"event\" must be a non-empty string"},
      {R"({"t":"ack","n":-1})", std::nullopt, "malformed message: \"n\" must be a whole number"},
      {R"({"t":"call","id":9,"cmd":"x","parts":[["text"]]})", 9, "malformed message: \"parts\" must be a list of"},
      {R"({"t":"call","id":9,"cmd":"x","parts":[{"at":[],"size":1}]})", 9, "malformed message: \"parts\" must be"},
      {R"({"t":"call","id":9,"cmd":"x","parts":[{"at":[true],"size":1}]})", 9, "malformed message: \"parts\" must"},
      {R"({"t":"call","id":9,"cmd":"x","parts":[{"at":["a"]}]})", 9, "malformed message: \"parts\" must be"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_page_message(c.text);
    ASSERT_TRUE(std::holds_alternative<ProtocolError>(parsed)) << c.text;
    const auto& error = std::get<ProtocolError>(parsed);
    EXPECT_EQ(error.id, c.id) << c.text;
    // rfind with position 0 can match only at the start, so this is a prefix test. Rows may
    // therefore stop before the parser's column details or the end of a long sentence.
    EXPECT_EQ(error.text.rfind(c.error, 0), 0u) << c.text << " -> " << error.text;
  }
}

TEST(Protocol, OversizedMessageIsRefusedWithoutReadingIt) {
  // 61 bytes of opening, 2000 of content and 3 of closing make 2064 bytes against a limit of 1000.
  // The id stands near the front and is still reported, so the refusal can be matched to its call.
  std::string big = R"({"t":"call","id":42,"cmd":"fs_write_text","args":{"content":")" + std::string(2000, 'x') + "\"}}";
  auto parsed = parse_page_message(big, 1000);
  ASSERT_TRUE(std::holds_alternative<ProtocolError>(parsed));
  EXPECT_EQ(std::get<ProtocolError>(parsed).id, 42u);
  EXPECT_EQ(std::get<ProtocolError>(parsed).text,
            "message too large: " + std::to_string(big.size()) + " bytes (the limit is 1000 bytes)");
  // Exactly at the limit is still read.
  std::string fits = R"({"t":"call","id":1,"cmd":"x"})";
  // The limit is inclusive: the message's own length is passed as the limit.
  EXPECT_TRUE(std::holds_alternative<CallMessage>(parse_page_message(fits, fits.size())));
}

TEST(Protocol, DeepNestingIsRefusedBeforeAnythingRecursesIntoIt) {
  // Arrays nested `depth` deep give depth + 2 levels in all, so 1022 reaches exactly 1024.
  auto nested = [](int depth) {
    return R"({"t":"call","id":9,"cmd":"x","args":{"v":)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}}";
  };
  // The message object and "args" are two levels; the array fills the rest up to the limit.
  auto fits = parse_page_message(nested(1022));
  ASSERT_TRUE(std::holds_alternative<CallMessage>(fits));
  // Copying and comparing a Json value both recurse through its nesting, so the deepest accepted
  // message must survive them without running out of stack.
  Json copy = std::get<CallMessage>(fits).args;
  EXPECT_EQ(copy, std::get<CallMessage>(fits).args);

  // 1023 is the first depth over the limit, at 1025 levels. 200000 is deep enough to exhaust the
  // stack of a reader that recursed before it counted.
  for (int depth : {1023, 200000}) {
    auto refused = parse_page_message(nested(depth));
    ASSERT_TRUE(std::holds_alternative<ProtocolError>(refused)) << depth;
    EXPECT_EQ(std::get<ProtocolError>(refused).id, 9u);
    EXPECT_EQ(std::get<ProtocolError>(refused).text, "malformed message: nested deeper than 1024 levels");
  }
}

TEST(Protocol, ReadsTheSameValuesAsTheJsonReader) {
  // Integers written without a sign are unsigned, as argument decoding expects; escapes and
  // non-ASCII text arrive intact.
  const char* text =
      R"({"t":"call","id":1,"cmd":"x","args":{"u":5,"n":-3,"f":1.5,"big":18446744073709551615,"s":"a\u00e9\n\"é",)"
      R"("list":[true,null,{"k":[]}],"d":2}})";
  auto parsed = parse_page_message(text);
  ASSERT_TRUE(std::holds_alternative<CallMessage>(parsed));
  const Json& args = std::get<CallMessage>(parsed).args;
  Json expected = Json::parse(R"({"u":5,"n":-3,"f":1.5,"big":18446744073709551615,"s":"aé\n\"é",)"
                              R"("list":[true,null,{"k":[]}],"d":2})");
  EXPECT_EQ(args, expected);
  // The library compares integers by value across signed and unsigned, so the equality above would
  // not notice a 5 stored as signed. The stored types are checked on their own for that reason.
  EXPECT_TRUE(args["u"].is_number_unsigned());
  EXPECT_TRUE(args["n"].is_number_integer() && !args["n"].is_number_unsigned());
  EXPECT_TRUE(args["f"].is_number_float());
  // Members keep the order they were written in: sorted keys would begin with "big" and end with
  // "u".
  EXPECT_EQ(args.begin().key(), "u");
  EXPECT_EQ(std::prev(args.end()).key(), "d");
  // Messages that are no JSON keep the JSON reader's own words.
  auto broken = parse_page_message(R"({"t":"call","id":1,"cmd":"x","args":{"text":"\ud800"}})");
  ASSERT_TRUE(std::holds_alternative<ProtocolError>(broken));
  EXPECT_EQ(std::get<ProtocolError>(broken).text.rfind("malformed message: not JSON (parse error at line 1, column ", 0), 0u);
}

// The out-of-range integers sit just past the edges: 18446744073709551616 is 2^64, one above the
// largest unsigned value, and -9223372036854775809 is one below the smallest signed one.
TEST(Protocol, NumbersNoArgumentCanHoldRefuseTheirCall) {
  // Each is valid JSON that simdjson or the JSON reader cannot hold; the call they belong to
  // is answered, wherever in it they stand.
  for (const char* number : {"18446744073709551616", "1e400", "-1e400", "-9223372036854775809",
                             "123456789012345678901234567890"}) {
    // The number stands directly in an argument, then deep inside a list, then under a key of the
    // message that is not an argument at all. The refusal and the id must be the same in all
    // three.
    for (const std::string& text :
         {R"({"t":"call","id":7,"cmd":"x","args":{"n":)" + std::string(number) + "}}",
          R"({"t":"shell","id":7,"op":"window.setTitle","args":{"a":[1,{"k":)" + std::string(number) + "}]}}",
          R"({"t":"call","id":7,"cmd":"x","args":{},"extra":)" + std::string(number) + "}"}) {
      auto parsed = parse_page_message(text);
      ASSERT_TRUE(std::holds_alternative<ProtocolError>(parsed)) << text;
      EXPECT_EQ(std::get<ProtocolError>(parsed).id, 7u) << text;
      EXPECT_EQ(std::get<ProtocolError>(parsed).text,
                "malformed message: a number is out of range (integers must fit in 64 bits, other numbers must be "
                "finite)")
          << text;
    }
  }
  // An id that is itself such a number names no call; nor does a number that starts like one.
  for (const char* text : {R"({"t":"call","id":1e400,"cmd":"x"})", R"({"t":"call","id":18446744073709551616})",
                           R"({"t":"call","id":7e400,"cmd":"x"})"}) {
    auto parsed = parse_page_message(text);
    ASSERT_TRUE(std::holds_alternative<ProtocolError>(parsed)) << text;
    // 7e400 must not be cut down to 7, or the error would go to a different call that happens to
    // have that id.
    EXPECT_EQ(std::get<ProtocolError>(parsed).id, std::nullopt) << text;
  }
  // Broken JSON that still shows its id is answered too; a malformed number is no range fault.
  auto broken = parse_page_message(R"({"t":"call","id":12,"cmd":"x","args":{"n":1.}})");
  ASSERT_TRUE(std::holds_alternative<ProtocolError>(broken));
  // JSON requires a digit after the decimal point, so "1." is a syntax error. The id was complete
  // before the break and is still found.
  EXPECT_EQ(std::get<ProtocolError>(broken).id, 12u);
  EXPECT_EQ(std::get<ProtocolError>(broken).text.rfind("malformed message: not JSON (parse error", 0), 0u);
}

TEST(Protocol, AKeyGivenTwiceIsRefusedAndNamesItsArgument) {
  struct Case {
    const char* text;
    std::optional<CallId> id;
    const char* error;
  };
  // A repeat inside "args" is reported as an invalid argument with the path of the object holding
  // it: the second element of "list" gives list[1]. When the repeated key is itself an argument,
  // the path already names it and the text does not quote it again. A repeat among the message's
  // own keys, or inside "parts", is a malformed message instead.
  const Case cases[] = {
      {R"({"t":"call","id":3,"cmd":"search_start","args":{"query":"a","regex":true,"regex":false}})", 3,
       "invalid args `regex` for command `search_start`: the key is given twice"},
      {R"({"t":"call","id":3,"cmd":"search_start","args":{"query":{"text":"a","text":"b"}}})", 3,
       "invalid args `query` for command `search_start`: the key \"text\" is given twice"},
      {R"({"t":"call","id":3,"cmd":"x","args":{"list":[{},{"a":1,"a":1}]}})", 3,
       "invalid args `list[1]` for command `x`: the key \"a\" is given twice"},
      {R"({"t":"shell","id":4,"op":"window.setTitle","args":{"title":"a","title":"b"}})", 4,
       "invalid args `title` for command `window.setTitle`: the key is given twice"},
      {R"({"t":"call","id":5,"cmd":"x","cmd":"y"})", 5, "malformed message: the key \"cmd\" is given twice"},
      {R"({"t":"ack","n":1,"n":2})", std::nullopt, "malformed message: the key \"n\" is given twice"},
      {R"({"t":"call","id":6,"cmd":"x","parts":[{"at":["a"],"size":1,"size":2}]})", 6,
       "malformed message: the key \"size\" is given twice in parts[0]"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_page_message(c.text);
    ASSERT_TRUE(std::holds_alternative<ProtocolError>(parsed)) << c.text;
    EXPECT_EQ(std::get<ProtocolError>(parsed).id, c.id) << c.text;
    EXPECT_EQ(std::get<ProtocolError>(parsed).text, c.error) << c.text;
  }
  // The same name in two objects is no repeat.
  EXPECT_TRUE(std::holds_alternative<CallMessage>(
      parse_page_message(R"({"t":"call","id":1,"cmd":"x","args":{"a":{"k":1},"b":{"k":1},"k":[{"k":2}]}})")));
}

TEST(Protocol, TextPartsGoToTheirPlacesOrTheCallIsRefused) {
  // A null in the arguments is the placeholder for a text that travels separately. "at" is the
  // path to it, with strings for object keys and numbers for list positions, so ["files",0,"text"]
  // is files[0].text.
  auto parsed = parse_page_message(
      R"({"t":"call","id":4,"cmd":"fs_write_text","args":{"path":"/a","content":null,"files":[{"text":null}]},)"
      R"("parts":[{"at":["content"],"size":5},{"at":["files",0,"text"],"size":2}]})");
  ASSERT_TRUE(std::holds_alternative<CallMessage>(parsed));
  CallMessage call = std::get<CallMessage>(parsed);
  ASSERT_EQ(call.parts.size(), 2u);
  // Sizes count bytes, not characters: 4999 letters and a two-byte é are 5000 characters but 5001
  // bytes, and must not pass for 5000.
  call.parts[0].size = 5000;
  std::vector<std::string> texts{std::string(4999, 'x') + "é", "ok"};  // 5001 bytes
  // The refused attempt runs on copies, because place_parts changes the arguments and moves the
  // texts out, and the attempt below needs both intact.
  Json args = call.args;
  std::vector<std::string> copy = texts;
  EXPECT_EQ(place_parts(call.cmd, args, call.parts, copy).message(),
            "malformed message: text part 0 has 5001 bytes, the message says 5000");
  texts[0] = std::string(5000, 'y');
  // A text of 5000 bytes lives on the heap, so moving the string keeps its address. A short one
  // such as "ok" may be stored inside the string object, where the address would change even on a
  // move.
  const char* first = texts[0].data();
  ASSERT_TRUE(place_parts(call.cmd, call.args, call.parts, texts));
  EXPECT_EQ(call.args["content"], std::string(5000, 'y'));
  EXPECT_EQ(call.args["files"][0]["text"], "ok");
  EXPECT_EQ(call.args["content"].get_ref<const std::string&>().data(), first) << "moved, not copied";

  struct Case {
    const char* parts;
    std::vector<std::string> texts;
    const char* error;
  };
  // "files" has one element, so index 3 names no place. "path" exists but holds "/a", and a part
  // may fill only a null. In the last row the size of 3 is right, so the check gets as far as the
  // encoding and reports byte 1, counted from zero.
  const Case cases[] = {
      {R"([{"at":["content"],"size":1}])", {}, "malformed message: the message names 1 text parts, 0 came before it"},
      {R"([])", {"x"}, "malformed message: the message names 0 text parts, 1 came before it"},
      {R"([{"at":["nothing","here"],"size":1}])", {"x"}, "malformed message: text part 0 has no place nothing.here"},
      {R"([{"at":["files",3,"text"],"size":1}])", {"x"}, "malformed message: text part 0 has no place files[3].text"},
      {R"([{"at":["path"],"size":1}])", {"x"}, "malformed message: the place path of text part 0 already holds a value"},
      {R"([{"at":["content"],"size":3}])", {"a\xff" "b"},
       "invalid args `content` for command `fs_write_text`: the text is not valid UTF-8 (at byte 1)"},
  };
  for (const auto& c : cases) {
    auto m = parse_page_message(std::string(R"({"t":"call","id":4,"cmd":"fs_write_text","args":{"path":"/a","content":null,"files":[{"text":null}]},"parts":)") +
                                c.parts + "}");
    ASSERT_TRUE(std::holds_alternative<CallMessage>(m)) << c.parts;
    auto& cm = std::get<CallMessage>(m);
    // The texts are copied out of the const table since place_parts takes them to move from.
    std::vector<std::string> t = c.texts;
    auto placed = place_parts(cm.cmd, cm.args, cm.parts, t);
    ASSERT_FALSE(placed) << c.parts;
    EXPECT_EQ(placed.message().rfind(c.error, 0), 0u) << placed.message();
  }
}

TEST(Protocol, LongTextsOfAnAnswerTravelAsPartsInDocumentOrder) {
  const std::string long_a(100, 'a'), long_b(120, 'b');
  // "error" is null in its own right. It gets no entry in "parts", and that is how a reader tells
  // it from a null that stands for a text sent beside the answer.
  Json value = {{"ok", true}, {"output", long_a}, {"list", {"short", long_b}}, {"error", nullptr}};
  OutMessage out = encode_reply(3, rpc::Reply(value), 100);
  EXPECT_EQ(Json::parse(out.text), Json::parse(R"({"t":"ok","id":3,"v":{"ok":true,"output":null,"list":["short",null],)"
                                                R"("error":null},"parts":[{"at":["output"],"size":100},)"
                                                R"({"at":["list",1],"size":120}]})"));
  // The threshold is inclusive: the text of exactly 100 bytes leaves the JSON along with the one
  // of 120.
  ASSERT_EQ(out.parts.size(), 2u);
  EXPECT_EQ(part_view(out.parts[0]), long_a);
  EXPECT_EQ(part_view(out.parts[1]), long_b);
  EXPECT_EQ(out.id, 3u);

  // Short answers stay as they were; one long text is the value itself; a long raw JSON
  // text and raw bytes go as one part each; not UTF-8 becomes U+FFFD.
  EXPECT_EQ(encode_reply(4, rpc::Reply(Json{{"a", "b"}}), 100).text, R"({"t":"ok","id":4,"v":{"a":"b"}})");
  // An empty "at" means the answer as a whole. The size is taken after the repair: 100 letters and
  // one bad byte are 101 bytes, but the three-byte replacement character makes them 103.
  OutMessage whole = encode_reply(5, rpc::Reply(Json(long_a + "\xff")), 100);
  EXPECT_EQ(whole.text, R"({"t":"ok","id":5,"v":null,"parts":[{"at":[],"size":103}]})");
  EXPECT_EQ(part_view(whole.parts[0]), long_a + "\xef\xbf\xbd");
  // The JSON text is 124 bytes with its brackets and quotes, over the threshold of 100. The kind
  // "json" sets it apart from "bytes", whose part is no JSON text.
  OutMessage raw = encode_reply(6, rpc::RawJson{"[\"" + long_b + "\"]"}, 100);
  EXPECT_EQ(raw.text, R"({"t":"json","id":6})");
  EXPECT_EQ(part_view(raw.parts[0]), "[\"" + long_b + "\"]");
  EXPECT_EQ(encode_reply(7, rpc::RawJson{"[1]"}, 100).text, R"({"t":"ok","id":7,"v":[1]})");
  // Two bytes are far below the threshold and still go as a part, since raw bytes have no form
  // inside the JSON.
  OutMessage bytes = encode_reply(8, rpc::Bytes{0, 255}, 100);
  EXPECT_EQ(bytes.text, R"({"t":"bytes","id":8})");
  EXPECT_EQ(part_view(bytes.parts[0]), std::string("\x00\xff", 2));
  EXPECT_EQ(encode_reply(9, rpc::ErrorText{"no"}, 100).text, R"({"t":"err","id":9,"e":"no"})");
}

TEST(Protocol, LongTextsOfEventsTravelBesideTheirBatch) {
  // A language server's message is one long text that would otherwise be escaped into the
  // batch and read back by the page's JSON reader.
  const std::string message = "{\"jsonrpc\":\"2.0\"" + std::string(120, ' ') + "}";
  // In a batch the path begins with the event's position, so [1,"p","text"] is the "text" of the
  // second event's payload. The first event holds nothing long and is not mentioned.
  OutMessage out = encode_event_batch({{"lsp:exit", {{"id", 1}}}, {"lsp:msg", {{"id", 1}, {"text", message}}}, {"x", message}},
                                      kFirstEventId + 4, 100);
  EXPECT_EQ(Json::parse(out.text),
            Json::parse(R"({"t":"ev","batch":[{"name":"lsp:exit","p":{"id":1}},{"name":"lsp:msg","p":{"id":1,"text":null}},)"
                        R"({"name":"x","p":null}],"id":2147483652,"parts":[{"at":[1,"p","text"],"size":137},)"
                        R"({"at":[2,"p"],"size":137}]})"));
  ASSERT_EQ(out.parts.size(), 2u);
  EXPECT_EQ(part_view(out.parts[0]), message);
  EXPECT_EQ(out.id, kFirstEventId + 4);
  // The id exists to tie parts to their batch. A batch without parts leaves it out although one is
  // passed in.
  EXPECT_EQ(encode_event_batch({{"a", "short"}}, kFirstEventId, 100).text, R"({"t":"ev","batch":[{"name":"a","p":"short"}]})");
}

TEST(Protocol, TextsOfAHandWrittenAnswerGoBesideItUnescaped) {
  // The texts a raw answer names travel at their places whatever their size, as they are
  // (quotes, backslashes and line breaks unescaped); one that is not UTF-8 is repaired.
  rpc::RawJson raw{R"({"ok":true,"output":null,"rows":[1,null]})", {}};
  raw.texts.push_back({{std::string("output")}, "{\n  \"a\": \"\\\"\n}"});
  // The list position is given as a size_t so that it is taken as an index, not a key. The size
  // again counts the repaired text: one byte for x and three for the replacement character.
  raw.texts.push_back({{std::string("rows"), std::size_t{1}}, "x\xff"});
  OutMessage out = encode_reply(11, std::move(raw), 100);
  EXPECT_EQ(out.text, R"({"t":"ok","id":11,"v":{"ok":true,"output":null,"rows":[1,null]},)"
                      R"("parts":[{"at":["output"],"size":14},{"at":["rows",1],"size":4}]})");
  ASSERT_EQ(out.parts.size(), 2u);
  EXPECT_EQ(part_view(out.parts[0]), "{\n  \"a\": \"\\\"\n}");
  EXPECT_EQ(part_view(out.parts[1]), "x\xef\xbf\xbd");
  EXPECT_EQ(out.id, 11u);
}

TEST(Protocol, BinaryMessagesStartWithTheirCallId) {
  // The first four bytes are the id with the lowest byte first, so 04 03 02 01 reads as
  // 0x01020304. The explicit length keeps zero bytes in the string, which a plain literal would
  // cut off.
  EXPECT_EQ(binary_message_id(std::string("\x04\x03\x02\x01xyz", 7)), 0x01020304u);
  EXPECT_EQ(binary_message_id(std::string("\x05\x00\x00\x00", 4)), 5u);
  // Three bytes cannot hold an id, and the result is nullopt rather than a number from a partial
  // read.
  EXPECT_EQ(binary_message_id("abc"), std::nullopt);
}

TEST(Protocol, EncodesAnswersAndEvents) {
  EXPECT_EQ(encode_ok(3, Json::array({1, "a"})), R"({"t":"ok","id":3,"v":[1,"a"]})");
  EXPECT_EQ(encode_ok_raw(3, R"({"a":1})"), R"({"t":"ok","id":3,"v":{"a":1}})");
  EXPECT_EQ(encode_err(5, "Command x not found"), R"({"t":"err","id":5,"e":"Command x not found"})");
  // A fault carries no id: it is the answer when a message does not show which call it belonged
  // to.
  EXPECT_EQ(encode_fault("bad \"x\""), R"({"t":"fault","e":"bad \"x\""})");
  EXPECT_EQ(encode_bytes_header(9), R"({"t":"bytes","id":9})");
  EXPECT_EQ(encode_event_batch({{"a", 1}, {"b", nullptr}}).text,
            R"({"t":"ev","batch":[{"name":"a","p":1},{"name":"b","p":null}]})");
}

TEST(Protocol, BytesFrameStartsWithTheIdLittleEndian) {
  std::string frame = encode_bytes_frame(0x01020304u, rpc::Bytes{0xff, 0x00, 0x41});
  // Four bytes of id and three of data, with no length field: the data runs to the end of the
  // frame.
  ASSERT_EQ(frame.size(), 7u);
  EXPECT_EQ(frame.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(frame.substr(4), std::string("\xff\x00\x41", 3));
}

TEST(Protocol, ALongMessageSplitsIntoPiecesThatJoinToIt) {
  struct Case {
    // Bytes that precede the body in the message; the pieces are cut from the two joined, so a cut
    // may fall inside the head.
    std::string head;
    std::size_t body;
    std::size_t piece;
    PieceOf whole;
    std::size_t count;  // 0: goes as it is
  };
  // Five bytes of a piece are its own header, which leaves 95 of 100 for the message. 101 bytes
  // therefore need two pieces, 950 need exactly ten with no empty eleventh, and a head of 4 with a
  // body of 97 needs two. With pieces of 7 only two bytes are left, so 24 bytes take twelve.
  const Case cases[] = {
      {"", 100, 100, PieceOf::kText, 0},          // exactly one piece long
      {"", 101, 100, PieceOf::kText, 2},
      {"", 950, 100, PieceOf::kText, 10},         // 95 bytes of message a piece
      {std::string("\x07\0\0\0", 4), 97, 100, PieceOf::kBinary, 2},
      {std::string("\x07\0\0\0", 4), 20, 7, PieceOf::kTextPart, 12},  // the id itself spread over two pieces
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.body) + " in pieces of " + std::to_string(c.piece));
    std::string body;
    // The letters repeat every 26 bytes, which does not divide the 95 bytes a piece carries, so
    // pieces lost or joined in the wrong order change the result.
    for (std::size_t i = 0; i < c.body; ++i) body += static_cast<char>('a' + i % 26);
    auto pieces = encode_pieces(c.head, body, c.whole, c.piece);
    ASSERT_EQ(pieces.size(), c.count);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const auto& p = pieces[i];
      ASSERT_LE(p.size(), c.piece);
      // More than the header alone: a piece has to carry at least one byte of the message.
      ASSERT_GT(p.size(), 5u);
      // The header opens with an id of 0 where another binary message has its call's id, and this
      // marks the frame as a piece.
      EXPECT_EQ(binary_message_id(p), 0u);
      const auto kind = static_cast<unsigned char>(c.whole);
      // The fifth byte gives the kind of the whole message. The kMorePieces bit is set on all
      // pieces but the last, so a receiver knows when to join them without being told the count.
      EXPECT_EQ(static_cast<unsigned char>(p[4]), i + 1 == pieces.size() ? kind : kind | kMorePieces);
      joined += p.substr(5);
    }
    // With a count of 0 the list is empty, which tells the caller to send the message uncut, so
    // there is nothing to join.
    if (c.count) EXPECT_EQ(joined, c.head + body);
  }
}

TEST(Protocol, InvalidUtf8NeverBreaksATextFrame) {
  // A file name or a handler's raw text may carry bytes that are not UTF-8.
  std::string bad = "a\xff" "b";
  // The literals are split before "b" because a hex escape takes in the hex digits that follow it:
  // \xbdb would be read as one escape.
  EXPECT_EQ(encode_err(1, bad), "{\"t\":\"err\",\"id\":1,\"e\":\"a\xef\xbf\xbd" "b\"}");
  EXPECT_EQ(encode_ok(1, Json(bad)), "{\"t\":\"ok\",\"id\":1,\"v\":\"a\xef\xbf\xbd" "b\"}");
  EXPECT_EQ(encode_ok_raw(1, "\"a\xff\""), "{\"t\":\"ok\",\"id\":1,\"v\":\"a\xef\xbf\xbd\"}");
}

TEST(Protocol, JsonTextIsNlohmannsDump) {
  // Every byte that a JSON string escapes, at each offset of an eight-byte word, beside
  // UTF-8 and the bytes 0x7f and 0x80 up that stay as they are.
  std::vector<std::string> texts = {"", "plain ascii text", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                                    "\x7f\x1b[0m\r\n", "bad \xff utf-8 \xc3", std::string(40, '\xe2')};
  // The 32 control characters in turn, placed at offset 10, past the first eight-byte word.
  for (int c = 0; c < 0x20; ++c) texts.push_back("abcdefghij" + std::string(1, char(c)) + "klmnop");
  for (const char* special : {"\"", "\\", "\n", "\x01", "\x1f"})
    for (std::size_t at = 0; at < 17; ++at) texts.push_back(std::string(at, 'x') + special + std::string(9, 'y'));
  for (const auto& text : texts) {
    // The text serves as a key and as a value, since both must be escaped alike.
    Json value = {{"id", 3}, {text.empty() ? "k" : text, text}, {"list", {text, -7, 1.5, true, nullptr}}};
    // These arguments ask for compact output that leaves non-ASCII text unescaped and replaces
    // invalid UTF-8. Output equal byte for byte lets dump_json stand in for the library's writer.
    EXPECT_EQ(dump_json(value), value.dump(-1, ' ', false, Json::error_handler_t::replace)) << text;
  }
  // The limits of both integer types, negative zero, a large exponent, empty containers and a
  // binary value. The smallest integer is written as a subtraction because 9223372036854775808 by
  // itself does not fit a signed 64-bit literal.
  for (const Json& v : {Json(-9223372036854775807ll - 1), Json(18446744073709551615ull), Json(0), Json(-0.0),
                        Json(1e300), Json::object(), Json::array(), Json::binary({1, 2})})
    EXPECT_EQ(dump_json(v), v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace
}  // namespace ombrix::shell
