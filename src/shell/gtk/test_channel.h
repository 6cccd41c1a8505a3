// With --test-hooks only: the native smoke test's control channel on standard input, which
// carries the shell's test hooks (shell/core/test_hooks.h) to the native window. Each input
// line is one JSON object {"id":n,"hook":"name","body":{...}}, for instance
//   {"id":3,"hook":"eval","body":{"script":"<body of an async function>"}}
//   {"id":4,"hook":"drop","body":{"paths":["/path"],"position":{"x":10,"y":20}}}
// and each report is one line on standard output: "OMBRIX_TEST " followed by JSON, such as
// {"id":n,"ok":true,"value":...}, {"id":n,"ok":false,"error":"..."}, {"event":"loaded",...}.
#pragma once

#include <glib.h>

#include <string>

#include "common/json.h"
#include "shell/core/test_hooks.h"

namespace ombrix::shell::gtk {

class TestChannel {
 public:
  explicit TestChannel(TestHooks& hooks);
  ~TestChannel();
  TestChannel(const TestChannel&) = delete;
  TestChannel& operator=(const TestChannel&) = delete;

  static void report(const Json& value);

 private:
  static gboolean on_input(GIOChannel*, GIOCondition, gpointer self);
  void handle(const std::string& line);

  TestHooks& hooks_;
  GIOChannel* channel_ = nullptr;
  guint watch_ = 0;
};

}  // namespace ombrix::shell::gtk
