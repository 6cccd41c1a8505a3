// Test helpers for the text-file commands: a temporary folder, files in it, and the real
// command table behind a real dispatcher.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/blocking_pool.h"
#include "app/command_table.h"
#include "app/dispatcher.h"

namespace ombrix::files::testing {

// Gives tests a folder that lives as long as its object, plain file access, and a way to run a
// command and wait for its answer. Commands owns the state that the command table works on and
// turns the dispatcher's callback into a return value. The functions below it take a reply apart;
// on the wrong kind of reply they return a readable marker, so that a comparison fails with the
// cause in its message.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-files-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp writes the final name into the buffer and needs a terminated string, which the
    // copied range does not include.
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    path_ = buf.data();
  }
  ~TempDir() {
    // With an error code the removal reports failure without throwing, as a destructor must not
    // throw.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Names in a folder that look like our temporary files.
inline std::vector<std::string> temp_files_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    // Searching from position 0 backwards tests just the start of the name, so this is a prefix
    // check.
    if (name.rfind(".ombrix-", 0) == 0) out.push_back(name);
  }
  return out;
}

// The program's own command table with a real AppState, answering through the dispatcher.
struct Commands {
  app::AppState state;
  app::DiscardEvents events;
  app::BlockingPool pool;
  // Declared before folders, whose paths are built from it, and so destroyed after it.
  TempDir data;
  platform::Folders folders{data / "roaming", data / "local"};
  app::Launch launch;
  app::CommandContext ctx{state, std::make_shared<app::HttpState>(), events, pool, folders, launch};
  app::CommandTable table = app::build_command_table();

  app::Reply call(const std::string& name, app::Payload args) {
    auto promise = std::make_shared<std::promise<app::Reply>>();
    auto future = promise->get_future();
    app::Dispatcher d(table, ctx);
    bool found = d.dispatch_command(
        app::Request{name, std::move(args), app::Answer([promise](app::Reply r) { promise->set_value(std::move(r)); })});
    // Returns before waiting: with no command to answer, the promise would stay unset and get()
    // would block forever.
    if (!found) return app::ErrorText{"<no such command>"};
    return future.get();
  }
};

inline std::string error_of(const app::Reply& r) {
  return std::holds_alternative<app::ErrorText>(r) ? std::get<app::ErrorText>(r).text : "<not an error>";
}

inline std::string bytes_of(const app::Reply& r) {
  if (!std::holds_alternative<app::Bytes>(r)) return "<not bytes: " + error_of(r) + ">";
  const auto& b = std::get<app::Bytes>(r);
  return std::string(b.begin(), b.end());
}

inline Json json_of(const app::Reply& r) {
  if (!std::holds_alternative<Json>(r)) return Json("<not json: " + error_of(r) + ">");
  return std::get<Json>(r);
}

// A packed text answer taken apart.
struct Unpacked {
  std::string header;  // the JSON text as sent
  std::string text;
};

// Expects a four-byte little-endian header length, the header, then the text. The bytes 05 01 00
// 00 mean 261, so the text starts at offset 265. A reply shorter than its stated length gives
// nullopt.
inline std::optional<Unpacked> unpack(const std::string& reply) {
  if (reply.size() < 4) return std::nullopt;
  std::uint32_t n = 0;
  // The step through unsigned char keeps bytes of 0x80 and above from being sign-extended and
  // setting the higher bits.
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(reply[i])) << (8 * i);
  if (4 + static_cast<std::size_t>(n) > reply.size()) return std::nullopt;
  return Unpacked{reply.substr(4, n), reply.substr(4 + n)};
}

}  // namespace ombrix::files::testing
