#include "shell/core/test_commands.h"

#include <algorithm>

#include "rpc/args.h"
#include "rpc/panic.h"

namespace ombrix::shell {
namespace {

struct EchoArgs {
  std::string text;
  std::uint32_t count = 0;
  std::optional<bool> flag;
};

struct BytesArgs {
  std::optional<std::uint64_t> size;
  std::optional<std::string> text;
};

struct PanicArgs {
  std::string message;
};

struct SinkArgs {
  rpc::BorrowedText text;
};

struct TextArgs {
  std::uint64_t size = 0;
};

}  // namespace

void register_test_commands(rpc::CommandTable& table) {
  using rpc::field;
  // Typed arguments through the dispatcher's decoder; answers what it read.
  table.add<EchoArgs>("__test_echo", rpc::CommandKind::Sync,
                      {field("text", &EchoArgs::text), field("count", &EchoArgs::count),
                       field("flag", &EchoArgs::flag)},
                      [](rpc::CommandContext&, EchoArgs a) -> rpc::Reply {
                        return Json{{"text", a.text}, {"count", a.count},
                                    {"flag", a.flag ? Json(*a.flag) : Json(nullptr)}};
                      });
  // A raw byte answer made on the blocking pool: the UTF-8 of `text`, or `size` bytes
  // counting 0..250 over and over.
  table.add<BytesArgs>("__test_bytes", rpc::CommandKind::Async,
                       {field("size", &BytesArgs::size), field("text", &BytesArgs::text)},
                       [](rpc::CommandContext&, BytesArgs a) -> rpc::Reply {
                         rpc::Bytes bytes;
                         if (a.text) {
                           bytes.assign(a.text->begin(), a.text->end());
                         } else {
                           bytes.resize(std::min<std::uint64_t>(a.size.value_or(0), std::uint64_t{64} << 20));
                           for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
                         }
                         return bytes;
                       });
  // What crossing costs, without the work of a real command: a text in (answered with its
  // length in bytes), a text of `size` bytes out (ASCII letters, so that bytes are characters).
  table.add<SinkArgs>("__test_sink", rpc::CommandKind::Async, {field("text", &SinkArgs::text)},
                      [](rpc::CommandContext&, SinkArgs a) -> rpc::Reply { return Json(a.text.text.size()); });
  table.add<TextArgs>("__test_text", rpc::CommandKind::Async, {field("size", &TextArgs::size)},
                      [](rpc::CommandContext&, TextArgs a) -> rpc::Reply {
                        std::string text(std::min<std::uint64_t>(a.size, std::uint64_t{256} << 20), 'a');
                        for (std::size_t i = 0; i < text.size(); i += 64) text[i] = static_cast<char>('a' + (i / 64) % 26);
                        return Json(std::move(text));
                      });
  // A panic in a pool body.
  table.add<PanicArgs>("__test_panic", rpc::CommandKind::Async, {field("message", &PanicArgs::message)},
                       [](rpc::CommandContext&, PanicArgs a) -> rpc::Reply { rpc::panic(a.message); });
}

}  // namespace ombrix::shell
