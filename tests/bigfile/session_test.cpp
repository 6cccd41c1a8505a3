// Opening, looking up and closing large documents through the command bridge.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include <fstream>

#include "bigfile/open.h"
#include "bigfile_support.h"

namespace ombrix::bigfile {
namespace {

using testing::Fixture;
using testing::IndexGate;
using testing::TempDir;

std::string many_lines(int n, const std::string& eol = "\n") {
  std::string t;
  for (int i = 0; i < n; ++i) t += "line " + std::to_string(i) + eol;
  return t;
}

TEST(BigSession, OpenAnswersTheDocumentsInfoAndIdsComeFromTheSharedCounter) {
  TempDir dir;
  Fixture f;
  auto a = dir.write("a.log", "x\ny\n");
  Json info = f.open(a);
  EXPECT_EQ(info["id"], 1);
  EXPECT_EQ(info["path"], a.string());
  EXPECT_EQ(info["size"], 4);
  EXPECT_EQ(info["eol"], "LF");
  EXPECT_EQ(info["encoding"], "UTF-8");
  EXPECT_EQ(info["dirty"], false);
  std::vector<std::string> keys;
  for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "path", "size", "totalLines", "indexed", "dirty", "eol", "encoding",
                                            "indexMs", "indexThreads"}));
  EXPECT_EQ(f.open(a)["id"], 2);   // the same file twice: two documents
  EXPECT_EQ(f.state.take_rest_token(), 0u);  // rests count on their own, from 0
  EXPECT_EQ(f.open(a)["id"], 3);
}

TEST(BigSession, OpenRefusesWhatIsNotARegularFile) {
  TempDir dir;
  Fixture f;
  auto missing = dir / "missing.log";
  EXPECT_EQ(f.error("big_open", {{"path", missing.string()}}), missing.string() + ": No such file or directory");
  EXPECT_EQ(f.error("big_open", {{"path", dir.path().string()}}), dir.path().string() + ": Is a directory");
  // A FIFO would block the open for ever; it is refused at once.
  auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(f.error("big_open", {{"path", fifo.string()}}), fifo.string() + ": not a regular file");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // Failed opens used their ids up.
  EXPECT_EQ(f.open(dir.write("ok", "1"))["id"], 4);
}

TEST(BigSession, LineEndingOfALongFirstLine) {
  TempDir dir;
  Fixture f;
  std::string line(200000, 'x');
  struct Case {
    std::string bytes;
    const char* eol;
  };
  std::vector<Case> cases = {{line + "\r\nb\n", "CRLF"},
                             {line + "\rmore\nb\r\n", "LF"},
                             {line + "\rmore", "CR"},
                             {std::string(1100000, 'y') + "\n", "CRLF"}};
  int n = 0;
  for (const auto& c : cases)
    EXPECT_EQ(f.open(dir.write("long" + std::to_string(n++), c.bytes))["eol"], c.eol) << n;
}

TEST(BigSession, EmptyFile) {
  TempDir dir;
  Fixture f;
  rpc::Id id = f.open_indexed(dir.write("empty", ""));
  Json info = f.ok("big_info", {{"id", id}});
  EXPECT_EQ(info["size"], 0);
  EXPECT_EQ(info["totalLines"], 1);
  EXPECT_EQ(info["eol"], "CRLF");
  EXPECT_EQ(info["indexThreads"], 0);
  EXPECT_TRUE(info["indexMs"].is_number());
  EXPECT_EQ(f.lines(id, 0, 10)["lines"], Json::array({""}));
  // The index is complete before its run's event goes out: wait for that event.
  EXPECT_TRUE(f.events.wait_complete(id));
  EXPECT_EQ(f.events.progress_for(id).size(), 1u);
}

TEST(BigSession, CloseIsAlwaysNullAndLaterLookupsFail) {
  TempDir dir;
  Fixture f;
  EXPECT_EQ(f.ok("big_close", {{"id", 77}}), Json(nullptr));
  auto p = dir.write("a", "a\n");
  rpc::Id a = f.open_indexed(p), b = f.open_indexed(p);
  EXPECT_EQ(f.ok("big_close", {{"id", a}}), Json(nullptr));
  EXPECT_EQ(f.ok("big_close", {{"id", a}}), Json(nullptr));
  for (const char* cmd : {"big_info", "big_undo", "big_redo"})
    EXPECT_EQ(f.error(cmd, {{"id", a}}), "large document " + std::to_string(a) + " is not open") << cmd;
  EXPECT_EQ(f.error("big_lines", {{"id", a}, {"start", 0}, {"count", 1}}), "large document 1 is not open");
  EXPECT_EQ(f.error("big_save", {{"id", a}}), "large document 1 is not open");
  EXPECT_EQ(f.lines(b, 0, 5)["lines"], Json::array({"a", ""}));  // the other document is untouched
}

TEST(BigSession, InfoFollowsIndexingAndCloseDoesNotWaitForTheIndexer) {
  TempDir dir;
  Fixture f;
  std::string text = many_lines(3 * 1024 * 1024 / 8);
  while (text.size() < 3 * INDEX_CHUNK_BYTES) text += text;
  auto p = dir.write("big.log", text);
  IndexGate gate;
  auto doc = open_big_doc(f.state.take_big_doc_id(), p.string(), &f.events, gate.hooks_from(1));
  ASSERT_TRUE(doc);
  rpc::Id id = f.register_doc(*doc);
  doc = make_error("moved");
  ASSERT_TRUE(gate.wait_held());
  // While indexing: counts so far, no time, not indexed.
  Json info = f.ok("big_info", {{"id", id}});
  EXPECT_EQ(info["indexed"], false);
  EXPECT_TRUE(info["indexMs"].is_null());
  EXPECT_LT(info["totalLines"].get<std::uint64_t>(), static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1);

  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(f.ok("big_close", {{"id", id}}), Json(nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
  EXPECT_EQ(f.error("big_info", {{"id", id}}), "large document 1 is not open");
  gate.open();  // the teardown thread can now stop and join the run
}

TEST(BigSession, IndexedInfoHasTimeAndThreads) {
  TempDir dir;
  Fixture f;
  std::string text = many_lines(2000);
  rpc::Id id = f.open_indexed(dir.write("x", text));
  Json info = f.ok("big_info", {{"id", id}});
  EXPECT_EQ(info["indexed"], true);
  EXPECT_EQ(info["totalLines"], 2001);
  EXPECT_TRUE(info["indexMs"].is_number());
  EXPECT_EQ(info["indexThreads"], 1);
}

TEST(BigSession, LineOfOffset) {
  TempDir dir;
  Fixture f;
  std::string text = many_lines(3000);
  rpc::Id id = f.open_indexed(dir.write("x", text));
  auto doc = f.doc(id);
  auto guard = read_doc(*doc);
  std::size_t first_break = text.find('\n');
  EXPECT_EQ(line_of_offset(*doc, ByteOffset(0)), 1u);
  EXPECT_EQ(line_of_offset(*doc, ByteOffset(first_break)), 1u);
  EXPECT_EQ(line_of_offset(*doc, ByteOffset(first_break + 1)), 2u);
  std::size_t at = 0;
  for (int i = 0; i < 2500; ++i) at = text.find('\n', at) + 1;  // the start of line 2500 (0-based)
  EXPECT_EQ(line_of_offset(*doc, ByteOffset(at)), 2501u);
  EXPECT_EQ(line_of_offset(*doc, ByteOffset(text.size() + 100)), 3001u);  // past the end: the last line
}

TEST(BigSession, LineOfOffsetOfEditedAndEmptiedDocuments) {
  TempDir dir;
  Fixture f;
  rpc::Id id = f.open_indexed(dir.write("x", "a\nb\n"));
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "z"}});
  {
    auto doc = f.doc(id);
    auto guard = read_doc(*doc);
    EXPECT_EQ(line_of_offset(*doc, ByteOffset(0)), std::nullopt);
  }
  f.ok("big_delete_lines", {{"id", id}, {"from", 0}, {"to", 2}});
  auto doc = f.doc(id);
  auto guard = read_doc(*doc);
  EXPECT_EQ(doc_size(*doc), 0u);
  EXPECT_EQ(line_of_offset(*doc, ByteOffset(5)), 1u);
}

// A file truncated by another program while it is open (log rotation by copytruncate)
// must not bring the program down, and the document must say that its bytes are gone
// rather than answer pages or figures of a file that no longer exists.
TEST(BigSession, FileTruncatedUnderTheDocument) {
  TempDir dir;
  Fixture f;
  std::string text = many_lines(200000);
  auto p = dir.write("rotated.log", text);
  rpc::Id id = f.open_indexed(p);
  f.ok("big_replace_line", {{"id", id}, {"line", 5}, {"text", "edited"}});
  ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(text.size() / 3)), 0);

  const std::string lost = "large document 1 lost its file; reopen it";
  EXPECT_EQ(f.error("big_lines", {{"id", id}, {"start", 150000}, {"count", 100}}), lost);
  EXPECT_EQ(f.error("big_lines", {{"id", id}, {"start", 0}, {"count", 3}}), lost);
  EXPECT_EQ(f.error("big_info", {{"id", id}}), lost);
  EXPECT_EQ(f.error("big_replace_line", {{"id", id}, {"line", 6}, {"text", "x"}}), lost);
  Json q = {{"pattern", "line"}, {"isRegex", false}, {"caseSensitive", true}, {"wholeWord", false}, {"dotAll", false}};
  EXPECT_EQ(f.error("big_search", {{"id", id}, {"query", q}}), lost);
  EXPECT_EQ(f.error("big_filter", {{"id", id}, {"query", q}, {"invert", false}}), lost);
  // Writing the document back is refused, naming what was lost, so that the damaged text
  // does not replace anything.
  const std::string cut = "another program cut " + p.string() + " to ";
  EXPECT_EQ(f.error("big_save", {{"id", id}}).rfind("cannot save " + p.string() + ": " + cut, 0), 0u);
  auto other = dir / "copy.log";
  EXPECT_EQ(f.error("big_save", {{"id", id}, {"path", other.string()}}).rfind("cannot save " + other.string() + ": " + cut, 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(std::filesystem::file_size(p), text.size() / 3);
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().rfind(".ombrix-", 0), std::string::npos) << e.path();
  // Growing again does not bring the old bytes back: it stays lost.
  std::ofstream(p, std::ios::app) << text;
  EXPECT_EQ(f.error("big_info", {{"id", id}}), lost);
  EXPECT_EQ(f.error("big_save", {{"id", id}, {"path", other.string()}}).rfind("cannot save " + other.string() + ": " + cut, 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST(BigSession, FileTruncatedWhileIndexing) {
  TempDir dir;
  Fixture f;
  std::string text;
  while (text.size() < 4 * INDEX_CHUNK_BYTES) text += many_lines(10000);
  auto p = dir.write("shrinking.log", text);
  IndexGate gate;
  auto doc = open_big_doc(f.state.take_big_doc_id(), p.string(), &f.events, gate.hooks_from(1));
  ASSERT_TRUE(doc);
  rpc::Id id = f.register_doc(*doc);
  doc = make_error("moved");
  ASSERT_TRUE(gate.wait_held());
  ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(INDEX_CHUNK_BYTES + 100)), 0);
  gate.open();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (f.doc(id)->info_snapshot().indexed == false && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(f.error("big_lines", {{"id", id}, {"start", 0}, {"count", 2}}),
            "large document " + std::to_string(id) + " lost its file; reopen it");
}

// A document whose file was deleted keeps its text (the open descriptor holds it), so a
// save writes the whole text back.
TEST(BigSession, DeletedFileCanStillBeSaved) {
  TempDir dir;
  Fixture f;
  std::string text = many_lines(5000);
  auto p = dir.write("gone.log", text);
  rpc::Id id = f.open_indexed(p);
  std::filesystem::remove(p);
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "first"}});
  Json saved = f.ok("big_save", {{"id", id}});
  EXPECT_EQ(saved["dirty"], false);
  EXPECT_EQ(testing::read_file(p), "first" + text.substr(text.find('\n')));
}

// The window's thread never waits behind a long job that holds a document.
TEST(BigSession, CommandsOnTheWindowThreadDoNotWaitForALongJob) {
  TempDir dir;
  Fixture f;
  rpc::Id id = f.open_indexed(dir.write("x", many_lines(100)));
  f.ok("big_replace_line", {{"id", id}, {"line", 1}, {"text", "before the job"}});
  auto doc = f.doc(id);
  {
    auto job = write_doc(*doc);  // what a save or a Replace All holds for its whole run
    auto started = std::chrono::steady_clock::now();
    Json info = f.ok("big_info", {{"id", id}});
    EXPECT_EQ(info["dirty"], true);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    for (auto [cmd, args] : std::vector<std::pair<std::string, Json>>{
             {"big_replace_line", {{"id", id}, {"line", 0}, {"text", "x"}}},
             {"big_insert_lines", {{"id", id}, {"at", 0}, {"text", "x"}}},
             {"big_delete_lines", {{"id", id}, {"from", 0}, {"to", 0}}},
             {"big_undo", {{"id", id}}},
             {"big_redo", {{"id", id}}}}) {
      started = std::chrono::steady_clock::now();
      EXPECT_EQ(f.error(cmd, args), "large document 1 is busy; try again when the current operation finishes");
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000)) << cmd;
    }
  }
  // Nothing was changed by the refused commands.
  EXPECT_EQ(f.lines(id, 0, 2)["lines"], Json::array({"line 0", "before the job"}));
}

// The last reference to a closed document may be dropped by a command on the window's
// thread; its teardown (which joins the indexer) then runs elsewhere.
TEST(BigSession, LastReleaseOnTheWindowThreadDoesNotJoinTheIndexer) {
  TempDir dir;
  Fixture f;
  std::string text;
  while (text.size() < 3 * INDEX_CHUNK_BYTES) text += many_lines(10000);
  auto p = dir.write("x", text);
  IndexGate gate;
  auto opened = open_big_doc(f.state.take_big_doc_id(), p.string(), &f.events, gate.hooks_from(1));
  ASSERT_TRUE(opened);
  rpc::Id id = f.register_doc(*opened);
  std::weak_ptr<BigDoc> weak = *opened;
  opened = make_error("moved");
  ASSERT_TRUE(gate.wait_held());

  std::optional<DocWrite> job(write_doc(*weak.lock()));
  std::promise<std::chrono::steady_clock::duration> undo_took;
  std::thread window([&] {
    auto started = std::chrono::steady_clock::now();
    f.call("big_undo", {{"id", id}});  // waits for the job, then holds the last reference
    undo_took.set_value(std::chrono::steady_clock::now() - started);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  f.ok("big_close", {{"id", id}});
  job.reset();
  auto answered = undo_took.get_future();
  // Were the teardown run by the command itself, it would wait for the held indexer.
  bool in_time = answered.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  gate.open();
  window.join();
  EXPECT_TRUE(in_time);
  EXPECT_LT(answered.get(), std::chrono::milliseconds(2000));
}

}  // namespace
}  // namespace ombrix::bigfile
