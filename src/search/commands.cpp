// Handlers of the folder-search commands and the wire forms of its events.
#include "search/commands.h"

#include <system_error>

#include "common/detached.h"
#include "search/matcher.h"

namespace ombrix::search {
namespace {

using rpc::CommandContext;
using rpc::CommandKind;
using rpc::field;
using rpc::Reply;

// `search_id` is the key of the cancel flag and is repeated in the search's events, so a cancel
// must name the same number.
struct StartArgs {
  std::uint32_t search_id = 0;
  std::vector<std::string> roots;
  SearchQuery query;
};
struct CancelArgs {
  std::uint32_t search_id = 0;
};
struct ValidateArgs {
  std::string pattern;
  bool case_sensitive = false;
  bool whole_word = false;
  bool dot_all = false;
};

// A page that went away does not stop the search.
void emit(rpc::EventSink& events, std::string name, Json payload) {
  // An exception from the sink stops here, so `search_worker` still gets to its later events and
  // to removing its flag.
  try {
    events.emit(std::move(name), std::move(payload));
  } catch (const std::exception&) {
  }
}

// Turns each batch of matches into one "search:results" event. It keeps a reference to the sink,
// which must outlive the search.
class EventOutput : public SearchOutput {
 public:
  EventOutput(rpc::EventSink& events, std::uint32_t id) : events_(events), id_(id) {}
  void results(std::vector<SearchMatch>&& batch) override {
    Json matches = Json::array();
    for (const auto& m : batch) matches.push_back(to_json(m));
    Json payload = Json::object();
    payload["searchId"] = id_;
    payload["matches"] = std::move(matches);
    emit(events_, "search:results", std::move(payload));
  }

 private:
  rpc::EventSink& events_;
  std::uint32_t id_;
};

// Starts the search on its own thread and returns without waiting for it; matches and failures of
// the search itself arrive as events.
Reply search_start_command(CommandContext& ctx, StartArgs a) {
  // Shared by the table and the job, so the old search can still read its flag after its slot is
  // overwritten. The pointer also identifies the run: an equal id with another flag is a later
  // search.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // A search started again under the same id replaces the old one, which stops: two searches
  // sending events under one id would mix their results.
  ctx.state.searches.with([&](auto& table) {
    // A new id gets a null slot here, hence the test before the store.
    auto& slot = table[a.search_id];
    if (slot) slot->store(true);
    slot = flag;
  });
  SearchJob job{a.search_id, std::move(a.roots), std::move(a.query), flag};
  // `ctx` is the dispatcher's copy for this request and is gone once the handler returns, so the
  // thread gets the addresses of the long-lived state and sink instead.
  rpc::AppState* state = &ctx.state;
  rpc::EventSink* events = &ctx.events;
  Status started = common::start_detached(
      [state, events, job = std::move(job)]() mutable { search_worker(*state, *events, std::move(job)); });
  if (!started) {
    // No worker exists to remove the entry, so it is removed here. An earlier search under this id
    // has already been told to stop and is not resumed.
    ctx.state.searches.with([&](auto& table) {
      auto it = table.find(a.search_id);
      if (it != table.end() && it->second == flag) table.erase(it);
    });
    return rpc::error_reply("cannot start the search: " + started.message());
  }
  return Json(nullptr);
}

Reply search_cancel_command(CommandContext& ctx, CancelArgs a) {
  ctx.state.searches.with([&](auto& table) {
    // Only raises the flag; the worker removes the entry when it ends. An id that is unknown or
    // already finished is no error.
    auto it = table.find(a.search_id);
    if (it != table.end()) it->second->store(true);
  });
  return Json(nullptr);
}

// Compiles the pattern without searching. A bad pattern is a normal answer holding the error's
// text, not an `ErrorText`, so the page's call is not rejected; null means the pattern is valid.
Reply validate_regex_command(CommandContext&, ValidateArgs a) {
  SearchQuery q;
  q.pattern = std::move(a.pattern);
  q.is_regex = true;
  q.case_sensitive = a.case_sensitive;
  q.whole_word = a.whole_word;
  q.dot_all = a.dot_all;
  q.multiline = true;
  q.respect_gitignore = false;
  q.max_results = 1;
  auto matcher = build_search_matcher(q);
  if (matcher) return Json(nullptr);
  return Json(single_line_error(matcher.message()));
}

}  // namespace

void search_worker(rpc::AppState& state, rpc::EventSink& events, SearchJob job) {
  EventOutput output(events, job.search_id);
  Result<SearchSummary> summary = make_error("");
  try {
    summary = search_files(job, output);
  } catch (const std::exception& e) {
    // A thrown error becomes a failed result like one that `search_files` returns, so one branch
    // below reports both.
    summary = make_error(std::string("the search failed: ") + e.what());
  }
  if (summary) {
    emit(events, "search:done", to_json(*summary));
  } else {
    Json error = Json::object();
    error["searchId"] = job.search_id;
    error["error"] = summary.message();
    emit(events, "search:error", std::move(error));
    // A failed search also sends "search:done", marked as cancelled, so a page that waits for that
    // event is released.
    SearchSummary none;
    none.search_id = job.search_id;
    none.cancelled = true;
    emit(events, "search:done", to_json(none));
  }
  state.searches.with([&](auto& table) {
    auto it = table.find(job.search_id);
    // If search 7 was started again, slot 7 holds the newer flag; erasing it would leave the
    // running search with no way to be cancelled.
    if (it != table.end() && it->second == job.cancel) table.erase(it);
  });
}

// All three are Sync, so a start has stored its flag before a cancel sent after it is handled.
void register_commands(rpc::CommandTable& table) {
  table.add<StartArgs>("search_start", CommandKind::Sync,
                       {field("searchId", &StartArgs::search_id), rpc::path_field("roots", &StartArgs::roots),
                        field("query", &StartArgs::query)},
                       search_start_command);
  table.add<CancelArgs>("search_cancel", CommandKind::Sync, {field("searchId", &CancelArgs::search_id)},
                        search_cancel_command);
  table.add<ValidateArgs>("validate_regex", CommandKind::Sync,
                          {field("pattern", &ValidateArgs::pattern), field("caseSensitive", &ValidateArgs::case_sensitive),
                           field("wholeWord", &ValidateArgs::whole_word), field("dotAll", &ValidateArgs::dot_all)},
                          validate_regex_command);
}

}  // namespace ombrix::search
