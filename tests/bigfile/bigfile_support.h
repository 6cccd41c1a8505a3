// Shared pieces of the large-file tests, on the shared test support: scratch folders, the
// command harness (real shared state, blocking pool and dispatcher in front of the
// program's command table) and its event recorder, plus a gate that holds indexer runs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_list.h"
#include "bigfile/big_doc.h"
#include "bigfile/scan/chunk_scan.h"
#include "support/command_harness.h"
#include "support/recording_events.h"
#include "support/scratch.h"

namespace ombrix::bigfile::testing {

using TempDir = ombrix::testing::ScratchDir;
using ombrix::testing::read_file;
using ombrix::testing::write_file;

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

// The shared recorder with the large-file views of it.
class ProgressRecorder : public ombrix::testing::RecordingEvents {
 public:
  // The progress events of one document, in order.
  std::vector<ombrix::testing::RecordedEvent> progress_events(rpc::Id id) const {
    std::vector<ombrix::testing::RecordedEvent> out;
    for (const auto& e : named("bigfile:progress"))
      if (e.payload["id"] == id) out.push_back(e);
    return out;
  }
  std::vector<Json> progress_for(rpc::Id id) const {
    std::vector<Json> out;
    for (const auto& e : progress_events(id)) out.push_back(e.payload);
    return out;
  }
  // Waits until `count` completing progress events for the id arrived (one per indexing run).
  bool wait_complete(rpc::Id id, std::size_t count = 1,
                     std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    return wait_until(
        [&](const std::vector<ombrix::testing::RecordedEvent>& all) {
          std::size_t seen = 0;
          for (const auto& e : all)
            if (e.name == "bigfile:progress" && e.payload["id"] == id && e.payload["complete"] == true) ++seen;
          return seen >= count;
        },
        limit);
  }
};
using RecordingEvents = ProgressRecorder;

struct Fixture {
  ProgressRecorder events;  // outlives the harness that reports to it
  ombrix::testing::CommandHarness harness{app::build_command_table(), events};
  rpc::AppState& state = harness.state;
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

  rpc::Reply call(const std::string& name, Json args) { return harness.call(name, rpc::Payload(std::move(args))); }
  // The JSON answer, failing the test on an error answer.
  Json ok(const std::string& name, Json args) {
    rpc::Reply r = call(name, std::move(args));
    if (auto* e = std::get_if<rpc::ErrorText>(&r)) {
      ADD_FAILURE() << name << " failed: " << e->text;
      return Json();
    }
    return ombrix::testing::json_of(r);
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

// "n0\n" .. "n{count-1}\n": lines that name their own number.
inline std::string numbered(int count) {
  std::string t;
  for (int i = 0; i < count; ++i) t += "n" + std::to_string(i) + "\n";
  return t;
}

// The document's whole text through its piece table.
inline std::string text_of(Fixture& f, rpc::Id id) {
  auto doc = f.doc(id);
  auto guard = read_doc(*doc);
  std::string out(doc_size(*doc), '\0');
  out.resize(read_text(*doc, 0, out.data(), out.size()));
  return out;
}

// Parallel chunks of a few hundred bytes, so small documents cross many chunk edges.
inline ScanSettings small_chunks(std::uint64_t chunk = 256, unsigned workers = 3) {
  ScanSettings s;
  s.chunk_bytes = chunk;
  s.line_limit = 4096;
  s.parallel_min_bytes = 0;
  s.workers = workers;
  return s;
}
// No parallel scan at all.
inline ScanSettings sequential_only() {
  ScanSettings s;
  s.parallel_min_bytes = UINT64_MAX;
  return s;
}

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
