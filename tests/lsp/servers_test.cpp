// Language-server processes through the program's own commands: fake servers in Python that
// write exactly the bytes a case needs, and the real clangd.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/command_list.h"
#include "lsp/frame_reader.h"
#include "lsp/lsp_support.h"
#include "support/command_harness.h"
#include "support/scratch.h"

namespace ombrix::testing {
namespace {

using namespace std::chrono_literals;

// Writes the pieces given as Python bytes literals, a pause between them, then exits.
std::string writer_server(CommandHarness& h, const std::string& pieces, const std::string& end = "") {
  // `pieces` is pasted into a Python list, so its backslashes are doubled in C++ for Python to see
  // the escapes. The flush and the pause of 30 ms make it likely that the pieces arrive in
  // separate reads. `end` runs after the last piece and can set the exit code.
  return fake_server(h, "writer.py",
                     "o = sys.stdout.buffer\n"
                     "for piece in [" + pieces + "]:\n"
                     "    o.write(piece); o.flush(); time.sleep(0.03)\n" + end);
}

TEST(LspServers, StartRefusesWhatItCannotRun) {
  CommandHarness h;
  const std::string here = h.dir.path().string();
  // An ordinary text file, not made executable; it gets the same answer as a name that does not
  // exist.
  auto text_file = h.dir.write("notes.txt", "x");
  struct Case {
    const char* name;
    Json args;
    std::string error;
  } cases[] = {
      {"not on PATH", Json{{"command", "ombrix-no-such-server"}, {"args", Json::array()}, {"cwd", here}},
       "ombrix-no-such-server is not installed (not found on PATH)"},
      {"a path that is not a program", Json{{"command", text_file.string()}, {"args", Json::array()}, {"cwd", here}},
       text_file.string() + " is not installed (not found on PATH)"},
      {"a missing working folder", Json{{"command", "/bin/sh"}, {"args", Json::array()}, {"cwd", here + "/gone"}},
       "could not start /bin/sh: working folder " + here + "/gone: No such file or directory"},
      // The system would cut each of these at the NUL and run something else.
      {"NUL in the command", Json{{"command", std::string("/bin/sh\0x", 9)}, {"args", Json::array()}, {"cwd", here}},
       "invalid args `command` for command `lsp_start`: a text handed to the system may not contain a NUL character"},
      {"NUL in an argument", Json{{"command", "/bin/sh"}, {"args", {"-c", std::string("true\0x", 6)}}, {"cwd", here}},
       "invalid args `args` for command `lsp_start`: a text handed to the system may not contain a NUL character"},
      {"NUL in the folder", Json{{"command", "/bin/sh"}, {"args", Json::array()}, {"cwd", here + std::string("\0/x", 3)}},
       "invalid args `cwd` for command `lsp_start`: a path may not contain a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing folder is named in the error as well as the command, so the user can tell which of
    // the two is at fault.
    EXPECT_EQ(error_of(h.call("lsp_start", c.args)), c.error);
  }
  // A refused start uses up no id, so the first server that does run gets 1.
  EXPECT_EQ(h.state.next_lsp_id.load(), 0u);
  // Leaving out `args` is an error of its own and not the same as an empty list, which the rows
  // above pass.
  EXPECT_EQ(error_of(h.call("lsp_start", Json{{"command", "clangd"}, {"cwd", here}})),
            "invalid args `args` for command `lsp_start`: command lsp_start missing required key args");
}

TEST(LspServers, ARelativeCommandIsFoundInTheProjectFolder) {
  CommandHarness h;
  std::filesystem::create_directories(h.dir / "proj/bin");
  auto server = fake_server(h, "proj/bin/serve", "sys.stdout.buffer.write(b'Content-Length: 4\\r\\n\\r\\nhere')\n");
  // The name has a slash, so it is resolved against the working folder given here, not searched on
  // PATH.
  auto id = start_lsp(h, "bin/serve", {}, (h.dir / "proj").string());
  ASSERT_TRUE(id);
  // Waiting for the exit first makes the list complete, because the exit is reported after the
  // messages.
  ASSERT_TRUE(wait_lsp_exit(h, *id));
  EXPECT_EQ(lsp_messages(h, *id), std::vector<std::string>{"here"});
}

TEST(LspServers, SplitsTheOutputIntoMessagesAndReportsTheEnd) {
  CommandHarness h;
  // The cuts fall inside the header name, between CR and LF, and inside the body "hello". The two
  // frames after it carry an invalid byte and an empty body.
  auto server = writer_server(h,
                              "b'Content-Le', b'ngth: 5\\r', b'\\n\\r\\nhel', b'lo', "
                              "b'Content-Length: 3\\r\\n\\r\\na\\xffb', "
                              "b'Content-Length: 0\\r\\n\\r\\n'",
                              "sys.stderr.write('  warming up\\nready\\n'); sys.exit(3)\n");
  auto id = start_lsp(h, server, {}, h.dir.path().string());
  ASSERT_TRUE(id);
  // The first id is 1, so 0 is not given to a server.
  EXPECT_EQ(*id, 1u);
  auto exit = wait_lsp_exit(h, *id);
  ASSERT_TRUE(exit);
  // The byte FF reaches the page as U+FFFD, three bytes in UTF-8. The length of 3 in the header
  // counts the bytes before that replacement, so the next frame is still found where it starts.
  // The empty body is a message too.
  EXPECT_EQ(lsp_messages(h, *id), (std::vector<std::string>{"hello", "a\xEF\xBF\xBD" "b", ""}));
  EXPECT_EQ((*exit)["code"], 3);
  // Blanks and line ends around the whole text are trimmed; the line break inside it stays.
  EXPECT_EQ((*exit)["stderr"], "warming up\nready");
  // The exit comes after every message, once.
  auto events = h.recorded.events();
  EXPECT_EQ(events.back().name, "lsp:exit");
  EXPECT_EQ(h.recorded.named("lsp:exit").size(), 1u);
  // Sending to a server that has ended is answered with an error and not dropped silently.
  EXPECT_EQ(error_of(h.call("lsp_send", Json{{"id", *id}, {"msg", "{}"}})), "the language server has stopped");
}

TEST(LspServers, WritesEachMessageFramedByItsByteLength) {
  CommandHarness h;
  // Echoes everything it read, once it has read the two frames, as the body of one message.
  const std::string expected = lsp::frame_message("{}") + lsp::frame_message("\"\xC3\xA9\"");
  // The two frames are 23 and 25 bytes, so the server reads exactly 48. If fewer were written, its
  // read would go on waiting and the wait for the exit below would fail.
  auto server = fake_server(h, "echo.py",
                            "data = sys.stdin.buffer.read(" + std::to_string(expected.size()) + ")\n"
                            "sys.stdout.buffer.write(b'Content-Length: %d\\r\\n\\r\\n' % len(data) + data)\n"
                            "sys.stdout.buffer.flush()\n");
  auto id = start_lsp(h, server, {}, h.dir.path().string());
  ASSERT_TRUE(id);
  // Null is the answer to a message that was accepted.
  EXPECT_EQ(json_of(h.call("lsp_send", Json{{"id", *id}, {"msg", "{}"}})), Json(nullptr));
  EXPECT_EQ(json_of(h.call("lsp_send", Json{{"id", *id}, {"msg", "\"\xC3\xA9\""}})), Json(nullptr));
  ASSERT_TRUE(wait_lsp_exit(h, *id));
  // The echoed body contains header lines itself. It arrives as one message because the outer
  // length decides, not what the body looks like.
  EXPECT_EQ(lsp_messages(h, *id), std::vector<std::string>{expected});
}

TEST(LspServers, AServerThatStopsReadingIsReportedToTheSender) {
  CommandHarness h;
  // Closing descriptor 0 leaves no reader on the pipe, and the sleep keeps the process alive. The
  // error must therefore be about reading, not about a server that has stopped.
  auto server = fake_server(h, "deaf.py", "os.close(0)\ntime.sleep(30)\n");
  auto id = start_lsp(h, server, {}, h.dir.path().string());
  ASSERT_TRUE(id);
  // The first frames are queued; the writer's failed write (EPIPE, never a signal) ends it.
  std::string error = "<not an error>";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (error == "<not an error>" && std::chrono::steady_clock::now() < deadline) {
    // The loop relies on `error_of` giving "<not an error>" for a message that was accepted. 70000
    // bytes are more than a Linux pipe holds by default (65536), so a frame cannot simply vanish
    // into the buffer.
    error = error_of(h.call("lsp_send", Json{{"id", *id}, {"msg", std::string(70000, 'x')}}));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(error, "the language server has stopped reading");
  // A server that no longer reads can still be stopped, and its exit still comes.
  EXPECT_EQ(json_of(h.call("lsp_stop", Json{{"id", *id}})), Json(nullptr));
  ASSERT_TRUE(wait_lsp_exit(h, *id));
}

TEST(LspServers, TheEndWaitsForTheProcessAfterItsOutputCloses) {
  CommandHarness h;
  // The output closes at once, but the process lives for another 0.6 seconds and only then gives
  // its code.
  auto server = fake_server(h, "linger.py", "os.close(1)\ntime.sleep(0.6)\nsys.exit(4)\n");
  // Taken before the start, so the measured time covers the whole sleep.
  const auto started = std::chrono::steady_clock::now();
  auto id = start_lsp(h, server, {}, h.dir.path().string());
  ASSERT_TRUE(id);
  auto exit = wait_lsp_exit(h, *id);
  ASSERT_TRUE(exit);
  // 500 ms leaves some slack below the 600 of the sleep. An end reported when the output closed
  // would come too early and could not know the code 4.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_EQ((*exit)["code"], 4);
}

TEST(LspServers, BrokenFramingStopsTheServerAndSaysWhy) {
  // Both rows with a length that is too large expect this same text.
  const std::string too_large =
      "Stopped by Ombrix: the server's output broke the message framing (a message or header line longer than 64 MiB).";
  struct Case {
    const char* name;
    std::string piece;  // a Python bytes literal after one good message
    std::string reason;
  } cases[] = {
      {"a length over the bound", "b'Content-Length: 67108865\\r\\n\\r\\n'", too_large},
      {"a length past 32 bits", "b'Content-Length: 70000000000\\r\\n\\r\\n'", too_large},
      {"a header line that is not UTF-8", "b'X-Name: \\xff\\r\\n'",
       "Stopped by Ombrix: the server's output broke the message framing (a header line that is not UTF-8)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each row, so events and ids of one row do not reach the next.
    CommandHarness h;
    // The good message and the broken part go out in one write, so "!" must be delivered even when
    // both arrive together. The server then sleeps for 60 seconds, longer than the wait of 20, so
    // an exit in time can only come from its being stopped.
    auto server = fake_server(h, "broken.py",
                              "sys.stderr.write('claimed a lot\\n'); sys.stderr.flush()\n"
                              "sys.stdout.buffer.write(b'Content-Length: 1\\r\\n\\r\\n!' + " + c.piece + ")\n"
                              "sys.stdout.buffer.flush()\ntime.sleep(60)\n");
    auto id = start_lsp(h, server, {}, h.dir.path().string());
    ASSERT_TRUE(id);
    auto exit = wait_lsp_exit(h, *id, 20s);
    ASSERT_TRUE(exit) << "the server was left running";
    // 128 plus the signal number: 9 is SIGKILL, giving 137.
    EXPECT_EQ((*exit)["code"], 128 + 9);
    // The page shows the last lines of "stderr": the reason comes after what the server said.
    EXPECT_EQ((*exit)["stderr"], "claimed a lot\n" + c.reason);
    EXPECT_EQ(lsp_messages(h, *id), std::vector<std::string>{"!"});
    // The reader's refusal ends the session as well, so nothing more can be sent to it.
    EXPECT_EQ(error_of(h.call("lsp_send", Json{{"id", *id}, {"msg", "{}"}})), "the language server has stopped");
  }
}

TEST(LspServers, StderrKeepsOnlyItsEnd) {
  CommandHarness h;
  // Each line is seven digits and a line end, so 2500 lines make 20000 bytes, well over the 8192
  // that may be kept.
  auto server = fake_server(h, "talky.py",
                            "for i in range(2500):\n    sys.stderr.write('%07d\\n' % i)\n"
                            "sys.stderr.flush()\n");
  auto id = start_lsp(h, server, {}, h.dir.path().string());
  ASSERT_TRUE(id);
  auto exit = wait_lsp_exit(h, *id);
  ASSERT_TRUE(exit);
  const std::string text = (*exit)["stderr"];
  EXPECT_LE(text.size(), 8192u);
  // A lower bound as well, so that dropping nearly all of the text would not pass.
  EXPECT_GE(text.size(), 100u);
  // The last line end is trimmed, so the final seven characters are the last number, 2499 with
  // leading zeros.
  EXPECT_EQ(text.substr(text.size() - 7), "0002499");
}

TEST(LspServers, StopEndsTheTreeAndTheExitFollows) {
  CommandHarness h;
  // The server starts a process of its own and sends that process's pid as the message, which lets
  // the test check later that the child ended too.
  auto server = fake_server(h, "tree.py",
                            "import subprocess\n"
                            "child = subprocess.Popen(['sleep', '300'])\n"
                            "pid = str(child.pid).encode()\n"
                            "sys.stdout.buffer.write(b'Content-Length: %d\\r\\n\\r\\n' % len(pid) + pid)\n"
                            "sys.stdout.buffer.flush()\n"
                            "time.sleep(300)\n");
  auto id = start_lsp(h, server, {}, h.dir.path().string());
  ASSERT_TRUE(id);
  // The pid must have arrived before the stop, or there would be nothing to look up afterwards.
  ASSERT_TRUE(wait_lsp_messages(h, *id, 1));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(json_of(h.call("lsp_stop", Json{{"id", *id}})), Json(nullptr));
  // The command answers without waiting for the exit, which comes later as an event. Sending is
  // refused from this point on.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 200ms);
  EXPECT_EQ(error_of(h.call("lsp_send", Json{{"id", *id}, {"msg", "{}"}})), "the language server has stopped");
  auto exit = wait_lsp_exit(h, *id);
  ASSERT_TRUE(exit);
  EXPECT_EQ((*exit)["code"], 128 + 9);
  const std::string grandchild = lsp_messages(h, *id).at(0);
  ASSERT_FALSE(grandchild.empty());
  // Gone, or dead and waiting for whoever inherited it to reap it. The kill reaches the
  // whole group at once, but a busy machine may run the grandchild once more before it
  // acts on it, so it is given a moment.
  auto ended = [&](std::string& stat) {
    // An empty text is taken to mean that the process is gone.
    stat = read_file("/proc/" + grandchild + "/stat");
    // The line has the form "4242 (sleep) Z ...": the name in parentheses, then the state letter.
    // Here ") " is found at 11, so the letter is at 13; Z marks a process that is dead but not yet
    // reaped.
    const auto state = stat.find(") ");
    return stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z');
  };
  std::string stat;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!ended(stat) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  // Reads the state once more, so a failure prints the latest line.
  EXPECT_TRUE(ended(stat)) << stat;
  // An unknown id is nothing to stop.
  EXPECT_EQ(json_of(h.call("lsp_stop", Json{{"id", 999}})), Json(nullptr));
}

TEST(LspServers, StopAllEmptiesTheTableAndWaitsForEveryKill) {
  CommandHarness h;
  auto server = fake_server(h, "sleepy.py", "time.sleep(300)\n");
  auto a = start_lsp(h, server, {}, h.dir.path().string());
  auto b = start_lsp(h, server, {}, h.dir.path().string());
  // Both are checked before either id is read.
  ASSERT_TRUE(a && b);
  // Ids are handed out one after another, also for the same program.
  EXPECT_EQ(*b, *a + 1);
  EXPECT_EQ(json_of(h.call("lsp_stop_all")), Json(nullptr));
  // The table is already empty when the command has answered, while the two exits may still be on
  // their way.
  EXPECT_TRUE(h.state.lsp_sessions.with([](auto& t) { return t.empty(); }));
  // Being out of the table does not silence a session: both ends are still reported under their
  // ids.
  auto ea = wait_lsp_exit(h, *a);
  auto eb = wait_lsp_exit(h, *b);
  ASSERT_TRUE(ea && eb);
  // Again 128 plus SIGKILL, since a server that sleeps for 300 seconds does not end by itself in
  // this time.
  EXPECT_EQ((*ea)["code"], 137);
}

TEST(LspServers, TheTeardownEndsRunningServersAndTellsTheirEnd) {
  // Declared outside the block so that it outlives the harness, which reports into it while being
  // destroyed.
  RecordingEvents events;
  std::uint32_t id = 0;
  {
    CommandHarness h(app::build_command_table(), events);
    auto server = fake_server(h, "sleepy.py", "time.sleep(300)\n");
    auto started = start_lsp(h, server, {}, h.dir.path().string());
    ASSERT_TRUE(started);
    // Copied out, because `started` ends with the block.
    id = *started;
  }
  // Told before the state was gone, to a sink that still stood.
  ASSERT_EQ(events.named("lsp:exit").size(), 1u);
  // There is no wait here: the event has to be recorded by the time the harness is gone.
  EXPECT_EQ(events.named("lsp:exit")[0].payload["id"], id);
}

// clangd, as the editor runs it: the handshake, an open document with an error, its
// diagnostics.
TEST(LspServers, ClangdReportsTheErrorsOfAnOpenFile) {
  CommandHarness h;
  std::filesystem::create_directories(h.dir / "proj");
  // clangd takes its flags from this file when a project has no compilation database.
  write_file(h.dir / "proj/compile_flags.txt", "-std=c++17\n");
  const std::string file = (h.dir / "proj/main.cpp").string();
  const std::string text = "int main() {\n  int x = \"text\";\n  return x;\n}\n";
  write_file(file, text);
  const std::string root = (h.dir / "proj").string();
  auto id = start_lsp(h, "clangd", {}, root);
  ASSERT_TRUE(id);
  // Checks that each message was accepted; the server's replies come separately, as events.
  auto send = [&](const Json& msg) {
    EXPECT_EQ(json_of(h.call("lsp_send", Json{{"id", *id}, {"msg", msg.dump()}})), Json(nullptr));
  };
  send(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
            {"params", {{"processId", nullptr}, {"rootUri", "file://" + root}, {"capabilities", Json::object()}}}});
  // `contains` has to come first: notifications carry no id, and reading a missing key of a
  // constant object is undefined. The protocol wants this reply before "initialized" is sent.
  auto init = wait_lsp_json(h, *id, [](const Json& m) { return m.contains("id") && m["id"] == 1; });
  ASSERT_TRUE(init);
  EXPECT_TRUE((*init)["result"]["capabilities"].contains("hoverProvider"));
  send(Json{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
  // The document's text travels in the message, so clangd works on this and not on the file on
  // disk; here the two are equal.
  send(Json{{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
            {"params", {{"textDocument", {{"uri", "file://" + file}, {"languageId", "cpp"}, {"version", 1}, {"text", text}}}}}});
  // Replies have no "method", so they compare as an empty text and are passed over.
  auto diags = wait_lsp_json(h, *id, [](const Json& m) { return m.value("method", "") == "textDocument/publishDiagnostics"; });
  ASSERT_TRUE(diags);
  // Must hold before the first element is read below.
  ASSERT_FALSE((*diags)["params"]["diagnostics"].empty());
  EXPECT_EQ((*diags)["params"]["diagnostics"][0]["range"]["start"]["line"], 1);
  // The protocol asks for this order: the reply to "shutdown" first, then "exit". A server told to
  // exit without a shutdown ends with code 1, so the 0 below depends on it.
  send(Json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
  ASSERT_TRUE(wait_lsp_json(h, *id, [](const Json& m) { return m.contains("id") && m["id"] == 2; }));
  send(Json{{"jsonrpc", "2.0"}, {"method", "exit"}});
  auto exit = wait_lsp_exit(h, *id);
  ASSERT_TRUE(exit);
  EXPECT_EQ((*exit)["code"], 0);
}

}  // namespace
}  // namespace ombrix::testing
