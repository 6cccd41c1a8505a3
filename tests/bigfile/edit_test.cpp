// Line edits, undo and redo through the command bridge, checked against the pages read
// back and against a plain model of the text.
#include <gtest/gtest.h>

#include <random>

#include "bigfile/edit.h"
#include "bigfile/open.h"
#include "bigfile_support.h"

namespace ombrix::bigfile {
namespace {

using testing::Fixture;
using testing::IndexGate;
using testing::TempDir;
using testing::small_chunks;
using testing::sequential_only;
using testing::text_of;


// Members are destroyed in reverse order, so f closes its documents before dir goes away; keep dir
// first. The three edit helpers fail the test on an error answer and otherwise return the document
// info from after the edit. Tests that expect a refusal call f.error directly.
struct EditFixture : ::testing::Test {
  TempDir dir;
  Fixture f;
  // Two documents open at the same time in one test need different names, or the second would
  // write over the file of the first.
  rpc::Id open(const std::string& bytes, const std::string& name = "doc") { return f.open_indexed(dir.write(name, bytes)); }
  Json replace(rpc::Id id, std::uint64_t line, const std::string& text) {
    return f.ok("big_replace_line", {{"id", id}, {"line", line}, {"text", text}});
  }
  Json insert(rpc::Id id, std::uint64_t at, const std::string& text) {
    return f.ok("big_insert_lines", {{"id", id}, {"at", at}, {"text", text}});
  }
  Json erase(rpc::Id id, std::uint64_t from, std::uint64_t to) {
    return f.ok("big_delete_lines", {{"id", id}, {"from", from}, {"to", to}});
  }
};

TEST_F(EditFixture, InsertingIntoACrlfDocumentUsesItsLineEnding) {
  rpc::Id id = open("l0\r\nl1\r\nl2\r\nl3\r\n");
  // Four breaks make five lines, and "x\ny" adds two, which gives seven. The break inside the
  // inserted text is turned into CRLF like the one after it.
  Json info = insert(id, 3, "x\ny");
  EXPECT_EQ(info["totalLines"], 7);
  EXPECT_EQ(info["dirty"], true);
  EXPECT_EQ(text_of(f, id), "l0\r\nl1\r\nl2\r\nx\r\ny\r\nl3\r\n");
}

TEST_F(EditFixture, InsertAtOrPastTheEndAppends) {
  rpc::Id id = open("a\nb");
  insert(id, 2, "c");
  EXPECT_EQ(text_of(f, id), "a\nb\nc");
  rpc::Id trailing = open("a\nb\n", "trailing");
  insert(trailing, 99, "c");  // after the empty last line
  EXPECT_EQ(text_of(f, trailing), "a\nb\n\nc");
  EXPECT_EQ(f.all_lines(trailing), (std::vector<std::string>{"a", "b", "", "c"}));
  rpc::Id empty_text = open("a\nb\n", "e");
  // An empty text still inserts one line, an empty one, so a single break appears at the front.
  insert(empty_text, 0, "");
  EXPECT_EQ(text_of(f, empty_text), "\na\nb\n");
}

TEST_F(EditFixture, DeletingLines) {
  rpc::Id id = open("a\nb\nc");
  erase(id, 2, 2);  // the last line takes the break before it along
  EXPECT_EQ(text_of(f, id), "a\nb");
  erase(id, 0, 0);
  EXPECT_EQ(text_of(f, id), "b");
  // Deleting the only line leaves one empty line: a document never has zero lines, even at size 0.
  Json info = erase(id, 0, 0);
  EXPECT_EQ(text_of(f, id), "");
  EXPECT_EQ(info["totalLines"], 1);
  EXPECT_EQ(info["size"], 0);
  EXPECT_EQ(f.lines(id, 0, 5)["lines"], Json::array({""}));

  rpc::Id all = open("1\n2\n3\n", "all");
  // Both ends are inclusive and the text has four lines, the last one empty, so 0 to 3 covers
  // everything.
  erase(all, 0, 3);
  EXPECT_EQ(text_of(f, all), "");

  // The literal is split after \xFE because the "a" that follows would otherwise be read as
  // another hex digit. The explicit length keeps the zero bytes of the UTF-16 units.
  rpc::Id wide = open(std::string("\xFF\xFE" "a\0\n\0b\0", 8), "wide");
  erase(wide, 0, 1);
  EXPECT_EQ(text_of(f, wide), "\xFF\xFE");  // only the byte-order mark is left
}

TEST_F(EditFixture, RefusedEditsChangeNothing) {
  rpc::Id id = open("a\nb\n");
  EXPECT_EQ(f.error("big_replace_line", {{"id", id}, {"line", 3}, {"text", "x"}}), "line out of range");
  EXPECT_EQ(f.error("big_delete_lines", {{"id", id}, {"from", 2}, {"to", 1}}), "line out of range");
  EXPECT_EQ(f.error("big_delete_lines", {{"id", id}, {"from", 0}, {"to", 3}}), "line out of range");
  EXPECT_EQ(f.error("big_replace_line", {{"id", 99}, {"line", 0}, {"text", "x"}}), "large document 99 is not open");
  EXPECT_EQ(text_of(f, id), "a\nb\n");
  // With nothing recorded, undo is not an error; it answers with the unchanged info. A clean
  // document here shows that the refused edits left no undo step behind.
  Json info = f.ok("big_undo", {{"id", id}});  // nothing was recorded
  EXPECT_EQ(info["dirty"], false);
}

TEST_F(EditFixture, Utf16LittleEndianEditsKeepTheByteOrderMark) {
  rpc::Id id = open(std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10));
  Json info = replace(id, 0, "\xE2\x82\xAC\nz");  // a euro sign, a break, z
  EXPECT_EQ(info["totalLines"], 3);
  // The euro sign is U+20AC, stored low byte first as AC 20. The count is 2 bytes of mark, 2 for
  // the euro, 4 for CRLF, 2 for z, 4 for CRLF and 2 for b: 16.
  EXPECT_EQ(text_of(f, id), std::string("\xFF\xFE\xAC\x20\r\0\n\0z\0\r\0\n\0b\0", 16));
  EXPECT_EQ(f.all_lines(id), (std::vector<std::string>{"\xE2\x82\xAC", "z", "b"}));
  insert(id, 2, "q");
  EXPECT_EQ(f.all_lines(id), (std::vector<std::string>{"\xE2\x82\xAC", "z", "q", "b"}));
}

TEST_F(EditFixture, ReplacingWithTwoBreaksAddsTwoLines) {
  rpc::Id id = open("a\nb\nc\n");
  // Four lines lose one and gain three, which makes six. The "\r\n" in the new text counts as one
  // break, and both breaks come out as this document's own ending.
  EXPECT_EQ(replace(id, 1, "x\r\ny\nz")["totalLines"], 6);
  EXPECT_EQ(f.all_lines(id), (std::vector<std::string>{"a", "x", "y", "z", "c", ""}));
}

TEST_F(EditFixture, LongLines) {
  std::string at_limit(MAX_EDIT_LINE_BYTES, 'a'), over(MAX_EDIT_LINE_BYTES + 1, 'b');
  rpc::Id id = open("first\n" + at_limit + "\n" + over + "\nlast");
  replace(id, 1, "short");
  EXPECT_EQ(f.error("big_replace_line", {{"id", id}, {"line", 2}, {"text", "x"}}),
            "Line 3 is longer than 16 MB and cannot be edited in large-file mode.");
  EXPECT_EQ(f.lines(id, 0, 2)["lines"], Json::array({"first", "short"}));
}

TEST_F(EditFixture, EditingWaitsForTheIndex) {
  // The text must span more than one index chunk. The gate lets chunk 0 through and holds the run
  // at chunk 1, so the document stays half indexed for as long as the test needs.
  std::string text;
  while (text.size() < 3 * INDEX_CHUNK_BYTES) text += "0123456789abcdef\n";
  // The gate opens in its destructor, so an ASSERT that ends the test early does not leave the
  // indexer waiting.
  IndexGate gate;
  auto doc = open_big_doc(f.state.take_big_doc_id(), dir.write("x", text).string(), &f.events, gate.hooks_from(1));
  ASSERT_TRUE(doc);
  rpc::Id id = f.register_doc(*doc);
  // The table has its own reference by now. Overwriting the result drops the one held here, so
  // this test no longer keeps the document alive.
  doc = make_error("moved");
  ASSERT_TRUE(gate.wait_held());
  const std::string refused = "File is still being indexed; editing is available once indexing completes.";
  EXPECT_EQ(f.error("big_replace_line", {{"id", id}, {"line", 0}, {"text", "x"}}), refused);
  EXPECT_EQ(f.error("big_insert_lines", {{"id", id}, {"at", 0}, {"text", "x"}}), refused);
  EXPECT_EQ(f.error("big_delete_lines", {{"id", id}, {"from", 0}, {"to", 0}}), refused);
  EXPECT_EQ(f.ok("big_undo", {{"id", id}})["dirty"], false);  // undo works at any time
  gate.open();
  // Opening the gate only lets the indexer go on; edits are accepted once it has finished.
  f.wait_indexed(id);
  replace(id, 0, "x");
  EXPECT_EQ(f.lines(id, 0, 2)["lines"], Json::array({"x", "0123456789abcdef"}));
}

TEST_F(EditFixture, TwoHundredStepsOfUndo) {
  rpc::Id id = open("base\n");
  for (int i = 0; i < 200; ++i) replace(id, 0, "v" + std::to_string(i));
  Json info;
  // Exactly 200 undos for 200 edits: if one step had been dropped, the text would stop at "v0" and
  // stay dirty.
  for (int i = 0; i < 200; ++i) info = f.ok("big_undo", {{"id", id}});
  EXPECT_EQ(info["dirty"], false);
  EXPECT_EQ(text_of(f, id), "base\n");
  for (int i = 0; i < 200; ++i) info = f.ok("big_redo", {{"id", id}});
  EXPECT_EQ(text_of(f, id), "v199\n");
  EXPECT_EQ(info["dirty"], true);

  // A 201st edit after the save: the saved state falls off and nothing is clean again.
  replace(id, 0, "v200");
  // The 201st edit pushes out the oldest step, from "base" to "v0". The 200 steps left lead from
  // "v200" back to "v0", and the other 100 undos do nothing.
  for (int i = 0; i < 300; ++i) info = f.ok("big_undo", {{"id", id}});
  EXPECT_EQ(info["dirty"], true);
  EXPECT_EQ(text_of(f, id), "v0\n");  // the oldest state still held
}

TEST_F(EditFixture, UndoRedoAndANewEditAfterUndo) {
  rpc::Id id = open("x\n");
  replace(id, 0, "A");
  EXPECT_EQ(f.ok("big_undo", {{"id", id}})["dirty"], false);
  // This edit starts from the saved state again, so one undo makes the document clean. It also
  // discards the redo step that led to "A".
  EXPECT_EQ(replace(id, 0, "B")["dirty"], true);
  EXPECT_EQ(f.ok("big_undo", {{"id", id}})["dirty"], false);
  f.ok("big_redo", {{"id", id}});
  EXPECT_EQ(text_of(f, id), "B\n");
  Json info = f.ok("big_redo", {{"id", id}});  // nothing more to redo: A is gone
  EXPECT_EQ(text_of(f, id), "B\n");
  EXPECT_EQ(info["dirty"], true);
}

TEST_F(EditFixture, SplitPiecesOfAnEditedDocumentCountTheirOwnLines) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "line " + std::to_string(i) + "\n";
  rpc::Id id = open(text);
  // The 10000 breaks make 10001 lines. Deleting 0 to 2999 removes 3000 of them and leaves 7001,
  // the empty last one included.
  erase(id, 0, 2999);  // one piece of the base that no longer covers all of it
  Json info = f.ok("big_info", {{"id", id}});
  EXPECT_EQ(info["totalLines"], 7001);
  EXPECT_EQ(f.lines(id, 0, 1)["lines"], Json::array({"line 3000"}));
}

// Random edits, undos and redos, each mirrored in a plain string; pages anywhere in the
// document must match the model after every step.
void random_edits(EditFixture& t, const std::string& eol, std::uint64_t seed) {
  // The engine's output sequence is fixed by the standard and is used with plain remainders, so a
  // seed gives the same steps on every platform and a failing step can be run again.
  std::mt19937_64 rng(seed);
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "base line " + std::to_string(i) + std::string(rng() % 30, '-') + eol;
  rpc::Id id = t.open(text, "model" + std::to_string(seed));
  // Each entry is a whole copy of the text. With 150 steps the model stays below the 200 undo
  // steps the document holds, so it needs no limit of its own.
  std::vector<std::string> undo, redo;
  auto lines_of = [&](const std::string& s) { return testing::split_lines(s, eol); };
  // The inverse of lines_of: the ending goes between lines and not after the last, so {"a", ""}
  // becomes "a" plus one ending.
  auto join = [&](const std::vector<std::string>& ls) {
    std::string out;
    for (std::size_t i = 0; i < ls.size(); ++i) out += ls[i] + (i + 1 < ls.size() ? eol : "");
    return out;
  };
  for (int step = 0; step < 150; ++step) {
    auto model = lines_of(text);
    std::uint64_t n = model.size();
    // Out of ten values, three replace, two insert, two delete, two undo and one redoes.
    int op = static_cast<int>(rng() % 10);
    bool edit = true;
    if (op < 3) {
      std::uint64_t line = rng() % n;
      std::string repl = "r" + std::to_string(step) + (rng() % 4 == 0 ? "\nextra" : "");
      t.replace(id, line, repl);
      // The new text uses "\n" in both variants, so it is split at "\n" here; join then writes the
      // document's ending, as the edit command does.
      auto parts = testing::split_lines(repl);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(line));
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(line), parts.begin(), parts.end());
    } else if (op < 5) {
      // The range reaches n + 1, so inserts at the end and past the end both occur; both append.
      std::uint64_t at = rng() % (n + 2);
      std::string ins = "i" + std::to_string(step);
      t.insert(id, at, ins);
      if (at >= n)
        model.push_back(ins);
      else
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), ins);
    } else if (op < 7) {
      // Up to five lines, both ends included, cut off at the last line: with n = 10, from = 8 and
      // a drawn 4, to is 9 and not 12.
      std::uint64_t from = rng() % n, to = std::min<std::uint64_t>(n - 1, from + rng() % 5);
      t.erase(id, from, to);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(from), model.begin() + static_cast<std::ptrdiff_t>(to + 1));
      // Keeps the rule that an empty document still has one empty line.
      if (model.empty()) model.push_back("");
    } else if (op < 9) {
      edit = false;
      t.f.ok("big_undo", {{"id", id}});
      // With an empty history the command was still sent, and the model stays as it is: the
      // document must not change either.
      if (!undo.empty()) {
        redo.push_back(text);
        text = undo.back();
        undo.pop_back();
      }
    } else {
      edit = false;
      t.f.ok("big_redo", {{"id", id}});
      if (!redo.empty()) {
        undo.push_back(text);
        text = redo.back();
        redo.pop_back();
      }
    }
    if (edit) {  // every accepted edit is one undo step
      // text still holds the state before the edit here, so it has to be pushed before join
      // replaces it.
      undo.push_back(text);
      redo.clear();
      text = join(model);
    }
    ASSERT_EQ(text_of(t.f, id), text) << "step " << step;
    // Undo and redo change text but not model, so the lines are split anew before the page is
    // compared.
    model = lines_of(text);
    std::uint64_t start = rng() % model.size();
    Json page = t.f.lines(id, start, 300);
    ASSERT_EQ(page["totalLines"], model.size()) << "step " << step;
    std::uint64_t count = std::min<std::uint64_t>(300, model.size() - start);
    ASSERT_EQ(page["lines"].size(), count) << "step " << step;
    for (std::uint64_t i = 0; i < count; ++i) ASSERT_EQ(page["lines"][i], model[start + i]) << step << " " << start + i;
  }
  EXPECT_EQ(t.f.all_lines(id), lines_of(text));
}

TEST_F(EditFixture, RandomEditsMatchAModelLf) { random_edits(*this, "\n", 1); }
TEST_F(EditFixture, RandomEditsMatchAModelCrlf) { random_edits(*this, "\r\n", 2); }

}  // namespace
}  // namespace ombrix::bigfile
