// Shared pieces of the large-file tests: a private temporary folder, an event recorder and
// a fixture that sends commands through the real dispatcher and command table.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/command_list.h"
#include "bigfile/big_doc.h"
#include "rpc/blocking_pool.h"
#include "rpc/command_table.h"
#include "rpc/dispatcher.h"

namespace ombrix::bigfile::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-bigfile-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Rewrites a file in place (same inode, truncated first).
  static void write_at(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    auto p = path_ / name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RecordedEvent {
  std::string name;
  Json payload;
  std::chrono::steady_clock::time_point at;
};

class RecordingEvents : public rpc::EventSink {
 public:
  void emit(std::string name, Json payload) override {
    {
      std::lock_guard<std::mutex> g(m_);
      events_.push_back({std::move(name), std::move(payload), std::chrono::steady_clock::now()});
    }
    cv_.notify_all();
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard<std::mutex> g(m_);
    return events_;
  }
  std::vector<Json> progress_for(rpc::Id id) const {
    std::vector<Json> out;
    for (const auto& e : progress_events(id)) out.push_back(e.payload);
    return out;
  }
  std::vector<RecordedEvent> progress_events(rpc::Id id) const {
    std::vector<RecordedEvent> out;
    for (const auto& e : events())
      if (e.name == "bigfile:progress" && e.payload["id"] == id) out.push_back(e);
    return out;
  }
  // Waits until a completing progress event for the id arrived.
  bool wait_complete(rpc::Id id, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, limit, [&] {
      for (const auto& e : events_)
        if (e.name == "bigfile:progress" && e.payload["id"] == id && e.payload["complete"] == true) return true;
      return false;
    });
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
};

// Holds every indexer run in place at its next chunk until released.
class IndexGate {
 public:
  IndexHooks hooks() {
    return IndexHooks{[this](std::uint64_t) {
      std::unique_lock<std::mutex> g(m_);
      ++waiting_;
      cv_.notify_all();
      cv_.wait(g, [&] { return open_; });
      --waiting_;
    }};
  }
  void open() {
    {
      std::lock_guard<std::mutex> g(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void close() {
    std::lock_guard<std::mutex> g(m_);
    open_ = false;
  }
  // Lets chunks below `first_held` through and holds the others.
  IndexHooks hooks_from(std::uint64_t first_held) {
    return IndexHooks{[this, first_held](std::uint64_t next) {
      if (next < first_held) return;
      std::unique_lock<std::mutex> g(m_);
      ++waiting_;
      cv_.notify_all();
      cv_.wait(g, [&] { return open_; });
      --waiting_;
    }};
  }
  bool wait_held(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, limit, [&] { return waiting_ > 0; });
  }
  ~IndexGate() { open(); }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
};

struct Fixture {
  rpc::AppState state;
  RecordingEvents events;
  rpc::BlockingPool pool;
  platform::Folders folders{"/nonexistent/roaming", "/nonexistent/local"};
  rpc::Launch launch;
  rpc::CommandContext ctx{state, std::make_shared<rpc::HttpState>(), events, pool, folders, launch};
  rpc::CommandTable table = app::build_command_table();
  rpc::Dispatcher dispatcher{table, ctx};

  std::vector<std::weak_ptr<BigDoc>> watched;

  ~Fixture() {
    // Documents (and teardowns still running on their own threads) end before the event
    // sink they report to.
    state.big_docs.with([](auto& t) { t.clear(); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (auto& w : watched)
      while (!w.expired() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  rpc::Reply call(const std::string& name, Json args) {
    auto promise = std::make_shared<std::promise<rpc::Reply>>();
    auto future = promise->get_future();
    bool known = dispatcher.dispatch_command(rpc::Request{
        name, rpc::Payload(std::move(args)), rpc::Answer([promise](rpc::Reply r) { promise->set_value(std::move(r)); })});
    if (!known) throw std::runtime_error("no command " + name);
    return future.get();
  }

  // The JSON answer, failing the test on an error answer.
  Json ok(const std::string& name, Json args) {
    rpc::Reply r = call(name, std::move(args));
    if (auto* e = std::get_if<rpc::ErrorText>(&r)) {
      ADD_FAILURE() << name << " failed: " << e->text;
      return Json();
    }
    if (auto* raw = std::get_if<rpc::RawJson>(&r)) return Json::parse(raw->text);
    return std::get<Json>(r);
  }
  std::string error(const std::string& name, Json args) {
    rpc::Reply r = call(name, std::move(args));
    if (auto* e = std::get_if<rpc::ErrorText>(&r)) return e->text;
    ADD_FAILURE() << name << " did not fail";
    return "";
  }

  Json open(const std::filesystem::path& path) {
    Json info = ok("big_open", {{"path", path.string()}});
    if (info.is_object()) watched.push_back(doc(info["id"].get<rpc::Id>()));
    return info;
  }
  // Opens and waits for the index to complete.
  rpc::Id open_indexed(const std::filesystem::path& path) {
    Json info = open(path);
    auto id = info["id"].get<rpc::Id>();
    wait_indexed(id);
    return id;
  }
  void wait_indexed(rpc::Id id) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      Json info = ok("big_info", {{"id", id}});
      if (info["indexed"] == true) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "document " << id << " was not indexed in time";
  }
  Json lines(rpc::Id id, std::uint64_t start, std::uint64_t count) {
    return ok("big_lines", {{"id", id}, {"start", start}, {"count", count}});
  }
  // Every line of the document, fetched page by page.
  std::vector<std::string> all_lines(rpc::Id id) {
    std::vector<std::string> out;
    for (;;) {
      Json page = lines(id, out.size(), 5000);
      for (const auto& l : page["lines"]) out.push_back(l.get<std::string>());
      if (page["lines"].empty() || out.size() >= page["totalLines"].get<std::uint64_t>()) break;
    }
    return out;
  }
  std::shared_ptr<BigDoc> doc(rpc::Id id) {
    auto d = get_big_doc(state, id);
    return d ? *d : nullptr;
  }
  // Registers a document opened with test seams.
  rpc::Id register_doc(std::shared_ptr<BigDoc> d) {
    rpc::Id id = d->id;
    watched.push_back(d);
    state.big_docs.with([&](auto& t) { t[id] = std::move(d); });
    return id;
  }
};

// The lines of a text split at "\n" the way the engine counts them (N breaks: N + 1 lines).
inline std::vector<std::string> split_lines(const std::string& text, const std::string& eol = "\n") {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find('\n', from);
    if (at == std::string::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    std::string line = text.substr(from, at - from);
    if (eol == "\r\n" && !line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    from = at + 1;
  }
}

}  // namespace ombrix::bigfile::testing
