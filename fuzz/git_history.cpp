// Reading git's history records (`log -z` with 0x1E-started records, names after them when a
// file is followed): any bytes give entries whose texts are UTF-8 without separators, whose
// summary has no line end at its end, and whose name is the one asked for or one git listed;
// the history writer turns them into JSON that reads back as the same values.
#include <cstdint>
#include <string>

#include "common/json.h"
#include "fuzz_input.h"
#include "git/log.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  fuzz::FuzzInput in(data, size);
  const auto mode = in.flag() ? git::HistoryMode::File : git::HistoryMode::Tree;
  const std::string rel = "dir/asked.txt";
  std::string_view bytes = in.rest();
  std::size_t records = 0;
  for (char c : bytes) records += c == '\x1e';
  auto entries = git::parse_history(bytes, mode, rel, "/repo");
  FUZZ_CHECK(entries.size() <= records + 1);
  for (const auto& e : entries) {
    for (const std::string* s : {&e.sha, &e.short_id, &e.author, &e.email, &e.summary, &e.rel}) {
      FUZZ_CHECK(text::is_valid_utf8(*s));
      FUZZ_CHECK(s->find('\0') == std::string::npos && s->find('\x1e') == std::string::npos);
    }
    FUZZ_CHECK(e.summary.empty() || (e.summary.back() != '\n' && e.summary.back() != '\r'));
    FUZZ_CHECK(e.root == "/repo");
    if (mode == git::HistoryMode::Tree) {
      FUZZ_CHECK(e.rel == rel);
    } else {
      FUZZ_CHECK(!e.rel.empty());
      FUZZ_CHECK_MSG(e.rel.front() != '\n' && e.rel.front() != '\r' && e.rel.back() != '\n' && e.rel.back() != '\r',
                     fuzz::shown(e.rel));
    }
  }
  std::string written;
  git::append_history_json(written, entries);
  auto parsed = Json::parse(written, nullptr, false);
  FUZZ_CHECK_MSG(parsed.is_array() && parsed.size() == entries.size(), fuzz::shown(written));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    FUZZ_CHECK(parsed[i]["sha"] == entries[i].sha && parsed[i]["author"] == entries[i].author);
    FUZZ_CHECK(parsed[i]["summary"] == entries[i].summary && parsed[i]["rel"] == entries[i].rel);
    FUZZ_CHECK(parsed[i]["time"] == entries[i].time);
  }
  return 0;
}
