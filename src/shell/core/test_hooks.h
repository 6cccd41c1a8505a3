// With --test-hooks only: the hooks through which the browser suite, the native smoke test
// and the benchmarks drive a front end from outside, one named row each. Each front end
// only carries them: the browser mode as "/__test/{name}" requests (JSON body in, JSON
// answer out), the native window as lines on standard input. What a hook needs of the
// front end itself (its window's state, a script run in the page) comes from the front end;
// a hook it does not offer answers "no such test hook".
//
//   state                      the window's state (a read: GET in the browser mode)
//   drop       {paths,position:{x,y}}   files dropped on the window
//   close                      the window manager's close request
//   emit       {events:[{name,payload}]}  back-end events, emitted from a thread of their own
//   dialog     {answers:[...]}  what the next dialogs answer (browser mode)
//   updater    {available:{...}} | {error:"..."} | {none:true}   what update checks find (browser mode)
//   drop-pages                 the pages' connections are given up on (browser mode)
//   eval       {script}        the body of an async function, run in the page (native window)
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "shell/core/shell_core.h"

namespace ombrix::shell {

// Answers a hook once, possibly later (a script in the page).
using HookDone = std::function<void(Result<Json>)>;

// What a front end offers the hooks; an empty one is a hook it does not have.
struct FrontEndHooks {
  std::function<Json()> state;
  // Files dropped at (x, y); without it the drop is the "drag-drop" event itself.
  std::function<void(std::vector<std::string> paths, int x, int y)> drop;
  // Queues what the next dialogs answer; answers how many are queued.
  std::function<std::size_t(std::vector<Json> answers)> queue_dialog_answers;
  // What the next update checks find: {"available":{...}}, {"error":"..."}, or null (none).
  std::function<void(Json control)> set_update;
  std::function<void()> drop_pages;
  std::function<void(const std::string& script, HookDone done)> eval;
};

class TestHooks {
 public:
  TestHooks(ShellCore& core, FrontEndHooks front_end);

  // Whether `name` is a hook of this front end, and whether it only reads.
  bool has(std::string_view name) const;
  bool reads_only(std::string_view name) const;

  // Runs hook `name` with its body (an object; {} when none came). Fails with the hook's
  // own text for a body it cannot use, "no such test hook" for a name it does not have.
  void run(std::string_view name, const Json& body, HookDone done);

 private:
  struct Row {
    bool reads_only = false;
    std::function<void(const Json& body, HookDone done)> run;
  };
  void add(std::string name, bool reads_only, std::function<void(const Json&, HookDone)> run);

  ShellCore& core_;
  FrontEndHooks front_end_;
  std::map<std::string, Row, std::less<>> rows_;
};

inline constexpr const char* kNoSuchTestHook = "no such test hook";

}  // namespace ombrix::shell
