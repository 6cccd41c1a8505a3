/*
 * Opens real temporary documents, lets the indexer run over them, and checks the checkpoints,
 * break counts and progress events it leaves. A checkpoint is a byte offset: 0 first, then the
 * byte just after each 1024th break. Tests that use the opening helper wait for the final event
 * before they read the index, while the stop test drops its document during the run. Expected
 * checkpoints for larger inputs come from one scan over the whole buffer, so a mistake at a chunk
 * edge or in the merge order shows as a difference.
 */
#include "bigfile/indexer.h"

#include <gtest/gtest.h>

#include <random>

#include "bigfile/open.h"
#include "bigfile_support.h"

namespace ombrix::bigfile {
namespace {

using testing::RecordingEvents;
using testing::TempDir;

// Copies the data out inside the read callback, so the checks that follow work on one snapshot.
LineIndexData index_of(const BigDoc& doc) {
  return doc.line_index->read([](const LineIndexData& d) { return d; });
}

// The id ties the wait to this document's events, so a test that opens several files on one
// recorder passes a different id each time.
std::shared_ptr<BigDoc> open_and_index(const std::filesystem::path& p, RecordingEvents& events, rpc::Id id = 1,
                                       IndexHooks hooks = {}) {
  auto doc = open_big_doc(id, p.string(), &events, std::move(hooks));
  EXPECT_TRUE(doc) << (doc ? "" : doc.message());
  // EXPECT_TRUE records a failure but does not leave the function, so this return keeps the empty
  // result from being dereferenced below.
  if (!doc) return nullptr;
  EXPECT_TRUE(events.wait_complete(id));
  return *doc;
}

// Checkpoints a slow, obviously right scan would place.
std::vector<std::uint64_t> reference_checkpoints(const std::string& bytes, TextKind kind, std::uint8_t b) {
  std::vector<std::uint64_t> cps{0};
  auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  BreakScan scan{p, bytes.size(), 0, kind, b};
  std::uint64_t breaks = 0;
  // A break at offset i puts the checkpoint at i + 1. In a byte document that is where the next
  // line starts; in UTF-16LE it is still the second half of the line feed.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (scan.is_break(i) && ++breaks % 1024 == 0) cps.push_back(i + 1);
  return cps;
}

TEST(Indexer, WorkerCountRule) {
  struct Case {
    unsigned cpus;
    std::uint64_t chunks;
    unsigned workers;
  };
  // The rows fit min(cpus, 8, chunks), with 0 cpus counted as 2: {16, 100} stops at eight, {16, 5}
  // at its five chunks, and {0, 1} at its single chunk.
  for (auto c : std::vector<Case>{{0, 100, 2}, {16, 100, 8}, {4, 100, 4}, {8, 1, 1}, {0, 1, 1}, {16, 5, 5}})
    EXPECT_EQ(index_worker_count(c.cpus, c.chunks), c.workers) << c.cpus << " " << c.chunks;
}

TEST(Indexer, EmptyFileCompletesAtOnceWithOneEvent) {
  TempDir dir;
  RecordingEvents events;
  auto doc = open_and_index(dir.write("empty", ""), events);
  auto d = index_of(*doc);
  EXPECT_EQ(d.checkpoints, std::vector<std::uint64_t>{0});
  EXPECT_EQ(d.newlines, 0u);
  EXPECT_TRUE(d.complete);
  // Nothing is there to scan, so no worker is counted, yet the run still ends as complete and
  // carries a time.
  EXPECT_EQ(d.threads, 0u);
  EXPECT_TRUE(d.index_ms.has_value());
  auto progress = events.progress_for(1);
  ASSERT_EQ(progress.size(), 1u);
  // Comparing the dumped text pins the order of the keys as well as their values.
  EXPECT_EQ(progress[0].dump(), R"({"id":1,"newlines":0,"indexedBytes":0,"totalBytes":0,"complete":true})");
  BigInfo info = big_info_of(*doc);
  // Lines are breaks plus one, so a file without bytes still has one empty line.
  EXPECT_EQ(info.total_lines, 1u);
  EXPECT_EQ(info.index_threads, 0u);
}

TEST(Indexer, CheckpointEveryThousandTwentyFourLines) {
  TempDir dir;
  RecordingEvents events;
  std::string text;
  for (int i = 0; i < 1024; ++i) text += "line " + std::to_string(i) + "\n";
  auto full = open_and_index(dir.write("1024", text), events, 1);
  EXPECT_EQ(index_of(*full).newlines, 1024u);
  // The 1024th break is the last byte, so its checkpoint equals the file size and marks the start
  // of the empty last line.
  EXPECT_EQ(index_of(*full).checkpoints, (std::vector<std::uint64_t>{0, text.size()}));

  std::string short_text = text.substr(0, text.size() - 1);  // the 1024th break is gone
  auto partial = open_and_index(dir.write("1023", short_text), events, 2);
  EXPECT_EQ(index_of(*partial).newlines, 1023u);
  EXPECT_EQ(index_of(*partial).checkpoints, std::vector<std::uint64_t>{0});
}

TEST(Indexer, CheckpointsOfEveryKindMatchAPlainScan) {
  TempDir dir;
  RecordingEvents events;
  struct Case {
    const char* name;
    std::string bytes;
    TextKind kind;
    std::uint8_t newline;
    std::uint64_t breaks = 5000;
  };
  // A CR-only document is one without a line feed in its first mebibyte.
  std::string crlf, cr = "zz\r" + std::string(1100000, 'z') + "\r", le = "\xFF\xFE", be = "\xFE\xFF";
  for (int i = 0; i < 5000; ++i) {
    // Every seventh row has an extra CR. In the CRLF document that makes CR CR LF, still one
    // break; in the CR document it is a break of its own, giving 2 + 5000 + 715 = 5717.
    std::string l = "row " + std::to_string(i) + (i % 7 == 0 ? "\r" : "");
    crlf += l + "\r\n";
    cr += l + (i % 3 == 0 ? "\n" : "") + "\r";  // line feeds are ordinary bytes there
    for (char c : l) le += std::string{c, '\0'};
    // The explicit length is needed because a string built from the pointer alone would end at the
    // first zero byte.
    le += std::string("\r\0\n\0", 4);
    for (char c : l) be += std::string{'\0', c};
    be += std::string("\0\n", 2);
  }
  le += std::string("\x0A\x01", 2);  // U+010A: not a break
  std::vector<Case> cases = {{"CRLF", crlf, TextKind::Bytes, 0x0A},
                             {"CR only", cr, TextKind::Bytes, 0x0D, static_cast<std::uint64_t>(std::count(cr.begin(), cr.end(), '\r'))},
                             {"UTF-16LE", le, TextKind::Utf16Le, 0x0A},
                             {"UTF-16BE", be, TextKind::Utf16Be, 0x0A}};
  rpc::Id id = 1;
  for (const auto& c : cases) {
    // The case name is also the file name, and the reopening after the loop depends on that.
    auto doc = open_and_index(dir.write(c.name, c.bytes), events, id++);
    auto d = index_of(*doc);
    auto expect = reference_checkpoints(c.bytes, c.kind, c.newline);
    EXPECT_EQ(d.checkpoints, expect) << c.name;
    EXPECT_EQ(d.newlines, c.breaks) << c.name;
    EXPECT_EQ(doc->kind, c.kind) << c.name;
  }
  // In UTF-16LE a checkpoint is the odd offset of the 0x00 half of the line feed.
  auto doc = open_and_index(dir / "UTF-16LE", events, id++);
  // The byte order mark takes two bytes, so code units start at even offsets. The 0x0A half is
  // therefore at an even offset and the checkpoint, one further, is odd.
  EXPECT_EQ(index_of(*doc).checkpoints[1] % 2, 1u);
}

TEST(Indexer, ChunksWorkersAndEventsAtTheEightMebibyteEdge) {
  TempDir dir;
  RecordingEvents events;
  std::string exact(INDEX_CHUNK_BYTES, 'x');
  // Breaks sit at 99, 199 and so on, which gives size / 100 of them, rounded down; the bytes after
  // the last one form a line without a break.
  for (std::size_t i = 99; i < exact.size(); i += 100) exact[i] = '\n';
  auto one = open_and_index(dir.write("exact", exact), events, 1);
  EXPECT_EQ(index_of(*one).threads, 1u);
  auto ev = events.progress_for(1);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["complete"], true);
  EXPECT_EQ(ev[0]["newlines"], INDEX_CHUNK_BYTES / 100);

  // One byte more starts a second chunk, and that byte is itself a break, so the merge has to add
  // one from the second chunk.
  auto two = open_and_index(dir.write("plus one", exact + "\n"), events, 2);
  EXPECT_EQ(index_of(*two).newlines, INDEX_CHUNK_BYTES / 100 + 1);
  EXPECT_GE(index_of(*two).threads, 1u);
  // Two chunks allow at most two workers, but a machine with one cpu gets one, so only the range
  // can be checked.
  EXPECT_LE(index_of(*two).threads, 2u);
  ev = events.progress_for(2);
  // How many events come before the last depends on timing, so the exact values are checked on the
  // last one alone.
  ASSERT_GE(ev.size(), 1u);
  EXPECT_EQ(ev.back()["complete"], true);
  EXPECT_EQ(ev.back()["indexedBytes"], INDEX_CHUNK_BYTES + 1);
  EXPECT_EQ(ev.back()["totalBytes"], INDEX_CHUNK_BYTES + 1);
}

TEST(Indexer, ManyChunksMergeInOrderWithThrottledProgress) {
  TempDir dir;
  RecordingEvents events;
  // Lines of every length, some far longer than a chunk, so that breaks and checkpoints
  // fall on and around chunk edges.
  std::mt19937_64 rng(3);
  std::string text;
  while (text.size() < 10 * INDEX_CHUNK_BYTES + 12345) {
    // About one line in fifty may reach one and a half chunks, so some chunks can hold no break at
    // all. The fixed seed repeats the same text in each run.
    std::size_t len = rng() % 50 == 0 ? rng() % (3 * INDEX_CHUNK_BYTES / 2) : rng() % 200;
    text.append(len, static_cast<char>('a' + rng() % 26));
    text.push_back('\n');
  }
  // Slow workers make the run last long enough to show the 150 ms spacing.
  IndexHooks slow{[](std::uint64_t next) {
    if (next > 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }};
  auto doc = open_and_index(dir.write("big", text), events, 1, slow);
  auto d = index_of(*doc);
  EXPECT_EQ(d.checkpoints, reference_checkpoints(text, TextKind::Bytes, 0x0A));
  EXPECT_EQ(d.newlines, static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
  EXPECT_EQ(d.indexed_bytes, text.size());
  // The entry for offset 0 plus one for each full 1024 breaks: 2047 breaks would give 2 entries,
  // 2048 would give 3.
  EXPECT_EQ(d.checkpoints.size(), d.newlines / 1024 + 1);

  auto ev = events.progress_for(1);
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev.front()["complete"], false);
  EXPECT_EQ(ev.back()["complete"], true);
  // Chunks may finish out of order, but progress must only grow, since it reports what has been
  // merged from the start of the file.
  for (std::size_t i = 1; i < ev.size(); ++i) {
    EXPECT_GE(ev[i]["indexedBytes"].get<std::uint64_t>(), ev[i - 1]["indexedBytes"].get<std::uint64_t>());
    EXPECT_GE(ev[i]["newlines"].get<std::uint64_t>(), ev[i - 1]["newlines"].get<std::uint64_t>());
    EXPECT_EQ(ev[i]["totalBytes"], text.size());
  }
  EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const Json& e) { return e["complete"] == true; }), 1);
  // Between the first and the last event, at most one every 150 ms.
  auto timed = events.progress_events(1);
  // The bound leaves out the gap before the final event, which need not wait for the spacing. The
  // 145 ms limit allows a little timer slack.
  for (std::size_t i = 1; i + 1 < timed.size(); ++i)
    EXPECT_GE(timed[i].at - timed[i - 1].at, std::chrono::milliseconds(145)) << i;
}

TEST(Indexer, StoppingMidRunEndsWithinAChunkAndSendsNoFinalEvent) {
  TempDir dir;
  RecordingEvents events;
  std::string text(6 * INDEX_CHUNK_BYTES, 'y');
  for (std::size_t i = 79; i < text.size(); i += 80) text[i] = '\n';
  auto p = dir.write("slow", text);
  IndexHooks slow{[](std::uint64_t next) {
    if (next > 0) std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }};
  // Opened directly, because the helper would wait for a completion that must not happen here.
  auto doc = open_big_doc(1, p.string(), &events, slow);
  ASSERT_TRUE(doc);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Taken before the release, because the index is read after the document has gone.
  auto index = (*doc)->line_index;
  auto t0 = std::chrono::steady_clock::now();
  doc = make_error("released");  // the last reference: the teardown stops and joins the run
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  EXPECT_FALSE(index->complete());
  // Progress sent before the stop is allowed; what must not appear is an event that claims
  // completion.
  for (const auto& e : events.progress_for(1)) EXPECT_EQ(e["complete"], false);
}

}  // namespace
}  // namespace ombrix::bigfile
