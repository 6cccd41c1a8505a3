// With --test-hooks only: a control channel on standard input for the native smoke test.
// Each input line is one JSON object:
//   {"id":n,"eval":"<body of an async function>"}   run in the page's top frame
//   {"drop":["/path",...],"x":10,"y":20}           files dropped on the window
//   {"close":true}                                  the window manager's close request
//   {"state":true}                                  the window's state, as it would be saved
// and each report is one line on standard output: "OMBRIX_TEST " followed by JSON, such as
// {"id":n,"ok":true,"value":...}, {"id":n,"ok":false,"error":"..."}, {"event":"loaded",...}.
#pragma once

#include <glib.h>

#include <functional>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace ombrix::shell::gtk {

class TestHooks {
 public:
  struct Actions {
    std::function<void(const std::string& body, std::function<void(Result<Json>)> done)> eval;
    std::function<void(std::vector<std::string> paths, int x, int y)> drop;
    std::function<void()> close;
    std::function<Json()> state;
  };

  explicit TestHooks(Actions actions);
  ~TestHooks();
  TestHooks(const TestHooks&) = delete;
  TestHooks& operator=(const TestHooks&) = delete;

  static void report(const Json& value);

 private:
  static gboolean on_input(GIOChannel*, GIOCondition, gpointer self);
  void handle(const std::string& line);

  Actions actions_;
  GIOChannel* channel_ = nullptr;
  guint watch_ = 0;
};

}  // namespace ombrix::shell::gtk
