/*
 * Runs commands through a real dispatcher and turns their replies into plain values that tests can
 * compare. call() is a blocking wrapper over dispatch(): it waits on a future that the answer
 * callback fulfils. The reply readers return a marker text when the reply holds another kind, so a
 * failed comparison shows what came back instead of throwing.
 */
#include "support/command_harness.h"

#include <future>

#include "app/command_list.h"

namespace ombrix::testing {

CommandHarness::CommandHarness() : CommandHarness(app::build_command_table()) {}

CommandHarness::CommandHarness(rpc::CommandTable t) : events(recorded), table(std::move(t)) {}

CommandHarness::CommandHarness(rpc::CommandTable t, rpc::EventSink& sink) : events(sink), table(std::move(t)) {}

// Members are destroyed last to first, so without this the dispatcher and ctx would be gone before
// the pool whose jobs use them.
CommandHarness::~CommandHarness() { pool.reset(); }

bool CommandHarness::dispatch(std::string name, rpc::Payload args, std::function<void(rpc::Reply)> on_answer) {
  return dispatcher.dispatch_command(rpc::Request{std::move(name), std::move(args), rpc::Answer(std::move(on_answer))});
}

rpc::Reply CommandHarness::call(std::string name, rpc::Payload args) {
  // Shared because std::function needs a callable that can be copied, and a promise can only be
  // moved.
  auto promise = std::make_shared<std::promise<rpc::Reply>>();
  auto future = promise->get_future();
  std::string shown = name;
  if (!dispatch(std::move(name), std::move(args), [promise](rpc::Reply r) { promise->set_value(std::move(r)); }))
    return rpc::ErrorText{"<no such command " + shown + ">"};
  // Blocks until the callback has run, so call() must not be used on a thread that the answer
  // itself depends on.
  return future.get();
}

std::string error_of(const rpc::Reply& r) {
  return std::holds_alternative<rpc::ErrorText>(r) ? std::get<rpc::ErrorText>(r).text : "<not an error>";
}

std::string bytes_of(const rpc::Reply& r) {
  if (!std::holds_alternative<rpc::Bytes>(r)) return "<not bytes: " + error_of(r) + ">";
  const auto& b = std::get<rpc::Bytes>(r);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

Json json_of(const rpc::Reply& r) {
  if (const auto* raw = std::get_if<rpc::RawJson>(&r)) {
    Json value = Json::parse(raw->text);
    for (const auto& placed : raw->texts) {
      Json* at = &value;
      // Follows keys and array indexes down from the root: a path of "files" then 0 ends at
      // value["files"][0].
      for (const auto& step : placed.at) {
        if (const auto* key = std::get_if<std::string>(&step))
          at = &at->at(*key);
        else
          at = &at->at(std::get<std::size_t>(step));
      }
      // The place must hold null before it is filled, so a text never silently replaces a real
      // value.
      if (!at->is_null()) return Json("<not json: a text's place holds a value>");
      *at = placed.text;
    }
    return value;
  }
  if (!std::holds_alternative<Json>(r)) return Json("<not json: " + error_of(r) + ">");
  return std::get<Json>(r);
}

std::optional<Unpacked> unpack(const std::string& reply) {
  if (reply.size() < 4) return std::nullopt;
  std::uint32_t n = 0;
  // Bytes 5, 1, 0, 0 give 5 + 256 = 261. The cast to unsigned char stops a byte above 127 from
  // being sign-extended over the higher bits.
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(reply[i])) << (8 * i);
  // The sum is made in size_t, since a 32-bit one could wrap for a huge n and pass. A reply of
  // exactly 4 + n bytes is valid and has an empty text.
  if (4 + static_cast<std::size_t>(n) > reply.size()) return std::nullopt;
  return Unpacked{reply.substr(4, n), reply.substr(4 + n)};
}

}  // namespace ombrix::testing
