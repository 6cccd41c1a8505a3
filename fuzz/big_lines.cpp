// Pages of a large document through its piece table, after any sequence of edits, undos and
// redos, against a plain string of the document's bytes. The document reads back as the
// string, and every page holds the string's lines, decoded by the page's rules: split at the
// document's newline byte (for UTF-16 a whole newline unit), a CR before an LF dropped, the
// byte-order mark and the break units' other halves dropped, invalid bytes shown as U+FFFD
// and their rows listed as lossy.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bigfile/big_doc.h"
#include "bigfile/edit.h"
#include "bigfile/indexer.h"
#include "bigfile/lines.h"
#include "bigfile/open.h"
#include "fuzz_input.h"
#include "support/scratch.h"
#include "support/recording_events.h"
#include "text/encoding/decoder.h"
#include "text/utf8.h"

namespace {

using namespace ombrix;
using namespace ombrix::bigfile;
using fuzz::FuzzInput;
using fuzz::shown;

// The one file the target rewrites, in a private folder removed at exit.
const std::string& file_path() {
  static testing::ScratchDir folder;
  static const std::string path = (folder / "doc.txt").string();
  return path;
}

enum class Kind { Bytes, Le, Be };

struct Line {
  std::string text;
  bool lossy = false;
};

// The document's lines by the page's rules.
std::vector<Line> model_lines(const std::string& doc, Kind kind, char newline) {
  std::vector<std::string> segments;
  std::size_t from = 0;
  if (kind == Kind::Bytes) {
    for (std::size_t i = 0; i < doc.size(); ++i) {
      if (doc[i] == newline) {
        segments.push_back(doc.substr(from, i - from));
        from = i + 1;
      }
    }
  } else {
    // A break is the newline byte (CR in a CR-only document) in its unit's place beside a zero byte.
    for (std::size_t i = 0; i < doc.size(); ++i) {
      bool le = kind == Kind::Le && i % 2 == 0 && doc[i] == newline && (i + 1 == doc.size() || doc[i + 1] == 0);
      bool be = kind == Kind::Be && i % 2 == 1 && doc[i] == newline && doc[i - 1] == 0;
      if (le || be) {
        segments.push_back(doc.substr(from, i - from));
        from = i + 1;
      }
    }
  }
  segments.push_back(doc.substr(from));
  std::vector<Line> lines;
  for (std::size_t row = 0; row < segments.size(); ++row) {
    std::string s = segments[row];
    bool ended = row + 1 < segments.size();
    Line line;
    if (kind == Kind::Bytes) {
      if (newline == '\n' && !s.empty() && s.back() == '\r') s.pop_back();
      line.text = text::to_valid_utf8(s);
      line.lossy = !text::is_valid_utf8(s);
    } else {
      if (row == 0) s.erase(0, 2);
      else if (kind == Kind::Le && !s.empty()) s.erase(0, 1);
      if (kind == Kind::Be && ended && !s.empty() && s.back() == 0) s.pop_back();
      const char* cr = kind == Kind::Le ? "\r\0" : "\0\r";
      if (s.size() >= 2 && s.compare(s.size() - 2, 2, cr, 2) == 0) s.resize(s.size() - 2);
      auto decoded = text::encoding::decode(kind == Kind::Le ? text::encoding::Encoding::Utf16LE
                                                             : text::encoding::Encoding::Utf16BE,
                                            s);
      line.text = decoded.text;
      line.lossy = decoded.had_errors;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string utf16(std::string_view utf8, Kind kind) {
  std::string out;
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t c = text::next_code_point(utf8, pos);
    auto unit = [&](std::uint32_t u) {
      char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      if (kind == Kind::Le) {
        out += lo;
        out += hi;
      } else {
        out += hi;
        out += lo;
      }
    };
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

void check_document(const BigDoc& doc, const std::string& model, Kind kind, FuzzInput& in) {
  auto guard = read_doc(doc);
  FUZZ_CHECK(doc_size(doc) == model.size());
  std::string bytes(model.size(), '\0');
  FUZZ_CHECK(read_text(doc, 0, bytes.data(), bytes.size()) == model.size());
  FUZZ_CHECK_MSG(bytes == model, "document: " + shown(bytes) + "\nmodel:    " + shown(model));

  std::vector<Line> lines = model_lines(model, kind, static_cast<char>(doc.newline_byte));
  std::uint64_t start = in.number(lines.size() + 1);
  std::uint64_t count = 1 + in.number(lines.size());
  BigLines page = read_big_lines(guard, LineNo(start), count);
  FUZZ_CHECK(page.start == LineNo(start) && page.indexed && !page.truncated);
  FUZZ_CHECK_MSG(page.total_lines == lines.size(), std::to_string(page.total_lines) + " lines, model " +
                                                       std::to_string(lines.size()) + ": " + shown(model));
  std::size_t want = start >= lines.size() ? 0 : std::min<std::size_t>(count, lines.size() - start);
  FUZZ_CHECK_MSG(page.lines.size() == want, std::to_string(page.lines.size()) + " of " + std::to_string(want));
  std::vector<std::uint32_t> lossy;
  for (std::size_t row = 0; row < want; ++row) {
    const Line& l = lines[start + row];
    FUZZ_CHECK_MSG(page.lines[row] == l.text, "line " + std::to_string(start + row) + ": " + shown(page.lines[row]) +
                                                  "\nmodel: " + shown(l.text) + "\ndocument: " + shown(model));
    if (l.lossy) lossy.push_back(static_cast<std::uint32_t>(row));
  }
  FUZZ_CHECK(page.lossy == lossy);
}


// Wakes the target when an indexing run reports its end, so that it does not poll the index:
// under load a polling sleep costs more than indexing a small file.
class IndexEnds : public rpc::EventSink {
 public:
  void emit(std::string name, Json) override {
    if (name != kProgressEvent) return;
    std::lock_guard<std::mutex> g(m_);
    cv_.notify_all();
  }
  void wait(const BigDoc& doc) {
    std::unique_lock<std::mutex> g(m_);
    while (!doc.line_index->complete()) cv_.wait_for(g, std::chrono::milliseconds(1));
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static IndexEnds events;
  static rpc::Id next_id = 0;
  FuzzInput in(data, size);
  std::uint8_t choice = in.byte();
  Kind kind = choice % 8 == 1 ? Kind::Le : choice % 8 == 2 ? Kind::Be : Kind::Bytes;
  std::string base(in.piece(1024));
  if (kind == Kind::Bytes) {
    // A leading byte-order mark of UTF-16 would make it another kind of document.
    if (base.size() >= 2 && (base.compare(0, 2, "\xFF\xFE") == 0 || base.compare(0, 2, "\xFE\xFF") == 0)) base[0] = 'x';
  } else {
    base = (kind == Kind::Le ? std::string("\xFF\xFE") : std::string("\xFE\xFF")) + utf16(text::to_valid_utf8(base), kind);
  }
  testing::write_file(file_path(), base);

  auto opened = open_big_doc(++next_id, file_path(), &events);
  FUZZ_CHECK_MSG(opened.ok(), opened.ok() ? "" : opened.message());
  std::shared_ptr<BigDoc> doc = *opened;
  FUZZ_CHECK((kind == Kind::Le) == (doc->kind == TextKind::Utf16Le) && (kind == Kind::Be) == (doc->kind == TextKind::Utf16Be));
  events.wait(*doc);

  std::string model = base;
  std::vector<std::string> undo, redo;
  check_document(*doc, model, kind, in);
  const std::size_t unit = kind == Kind::Bytes ? 1 : 2;
  for (int step = 0; step < 24 && !in.empty(); ++step) {
    std::uint8_t op = in.byte() % 8;
    {
      auto guard = write_doc(*doc);
      if (op < 5) {
        std::uint64_t from = in.number(model.size() / unit) * unit;
        std::uint64_t to = from + in.number((model.size() - from) / unit) * unit;
        std::string bytes(in.piece(64));
        if (kind != Kind::Bytes) {
          // A UTF-16 edit covers whole units; an odd length ends in a break unit instead.
          if (bytes.size() % 2) {
            bytes.pop_back();
            bytes += kind == Kind::Le ? std::string("\n\0", 2) : std::string("\0\n", 2);
          }
        }
        auto s = apply_edit(guard, ByteOffset(from), ByteOffset(to), bytes);
        FUZZ_CHECK_MSG(s.ok(), s.ok() ? "" : s.message());
        undo.push_back(model);
        if (undo.size() > UNDO_LIMIT) undo.erase(undo.begin());
        redo.clear();
        model.replace(from, to - from, bytes);
      } else if (op < 7) {
        undo_edit(guard);
        if (!undo.empty()) {
          redo.push_back(model);
          model = undo.back();
          undo.pop_back();
        }
      } else {
        redo_edit(guard);
        if (!redo.empty()) {
          undo.push_back(model);
          model = redo.back();
          redo.pop_back();
        }
      }
    }
    check_document(*doc, model, kind, in);
  }
  return 0;
}
