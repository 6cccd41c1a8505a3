/*
 * The constructor fills `rows_` with one lambda per hook; `run` finds the row by name and passes
 * it the body and `done`. Hooks that depend on a front-end function get a row only when that
 * function is set, so a lookup in `rows_` is enough to tell whether a hook exists. "drop", "close"
 * and "emit" are added in any case, since they can work through the core alone. The lambdas hold
 * `this`, so this object must stay in place while they can run.
 */
#include "shell/core/test_hooks.h"

#include <thread>

namespace ombrix::shell {

TestHooks::TestHooks(ShellCore& core, FrontEndHooks front_end) : core_(core), front_end_(std::move(front_end)) {
  // Tests the member, not the parameter of a similar name, which has been moved from by now.
  if (front_end_.state) add("state", true, [this](const Json&, HookDone done) { done(front_end_.state()); });

  add("drop", false, [this](const Json& b, HookDone done) {
    if (!b.contains("paths") || !b["paths"].is_array()) return done(make_error("expected {\"paths\":[...]}"));
    std::vector<std::string> paths;
    // Entries that are not strings are left out without an error: [1, "/a"] drops "/a" alone.
    for (const auto& p : b["paths"])
      if (p.is_string()) paths.push_back(p.get<std::string>());
    const Json position = b.contains("position") && b["position"].is_object() ? b["position"] : Json::object();
    const int x = position.value("x", 0);
    const int y = position.value("y", 0);
    if (front_end_.drop)
      front_end_.drop(std::move(paths), x, y);
    else
      core_.events().emit(kDragDropEvent, {{"type", "drop"}, {"paths", paths}, {"position", {{"x", x}, {"y", y}}}});
    done(Json(nullptr));
  });

  // Answered first: the window may be gone once the page let it close.
  add("close", false, [this](const Json&, HookDone done) {
    done(Json(nullptr));
    core_.request_close();
  });

  add("emit", false, [this](const Json& b, HookDone done) {
    if (!b.contains("events") || !b["events"].is_array()) return done(make_error("expected {\"events\":[...]}"));
    std::vector<Event> events;
    // The whole list is checked before the first event is emitted, so one bad entry means that
    // none goes out.
    for (const auto& e : b["events"]) {
      if (!e.is_object() || !e.contains("name") || !e["name"].is_string())
        return done(make_error("every event needs a \"name\""));
      events.push_back(Event{e["name"].get<std::string>(), e.contains("payload") ? e["payload"] : Json(nullptr)});
    }
    // Emitted from a thread of their own, as the back end's jobs do.
    EventQueue& queue = core_.events();
    // Joined before the answer, so every event has been passed to `emit`, in list order, when
    // `done` runs.
    std::thread([&queue, events = std::move(events)]() mutable {
      for (auto& e : events) queue.emit(std::move(e.name), std::move(e.payload));
    }).join();
    done(Json(nullptr));
  });

  if (front_end_.queue_dialog_answers)
    add("dialog", false, [this](const Json& b, HookDone done) {
      if (!b.contains("answers") || !b["answers"].is_array()) return done(make_error("expected {\"answers\":[...]}"));
      std::vector<Json> answers(b["answers"].begin(), b["answers"].end());
      done(Json{{"queued", front_end_.queue_dialog_answers(std::move(answers))}});
    });

  if (front_end_.set_update)
    add("updater", false, [this](const Json& b, HookDone done) {
      // The presence of the key decides, not its value, and "none" wins when other keys come with
      // it.
      if (b.contains("none")) {
        front_end_.set_update(nullptr);
      } else if (b.contains("available") || b.contains("error")) {
        front_end_.set_update(b);
      } else {
        return done(make_error("expected {\"available\":{...}}, {\"error\":\"...\"} or {\"none\":true}"));
      }
      done(Json(nullptr));
    });

  if (front_end_.drop_pages)
    add("drop-pages", false, [this](const Json&, HookDone done) {
      front_end_.drop_pages();
      done(Json(nullptr));
    });

  if (front_end_.eval)
    add("eval", false, [this](const Json& b, HookDone done) {
      if (!b.contains("script") || !b["script"].is_string()) return done(make_error("expected {\"script\":\"...\"}"));
      // `done` moves to the front end, which has to answer it; nothing is answered here on this
      // path.
      front_end_.eval(b["script"].get<std::string>(), std::move(done));
    });
}

void TestHooks::add(std::string name, bool reads_only, std::function<void(const Json&, HookDone)> run) {
  rows_.emplace(std::move(name), Row{reads_only, std::move(run)});
}

bool TestHooks::has(std::string_view name) const { return rows_.find(name) != rows_.end(); }

bool TestHooks::reads_only(std::string_view name) const {
  auto it = rows_.find(name);
  return it != rows_.end() && it->second.reads_only;
}

void TestHooks::run(std::string_view name, const Json& body, HookDone done) {
  auto it = rows_.find(name);
  if (it == rows_.end()) return done(make_error(kNoSuchTestHook));
  it->second.run(body.is_object() ? body : Json::object(), std::move(done));
}

}  // namespace ombrix::shell
