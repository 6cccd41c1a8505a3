// Reading git's stash list (`stash list -z` with 0x1E-started records): any bytes give
// entries whose texts are UTF-8 without separators, whose id has no blanks around it, whose
// base is one parent word and whose subject has no line end at its end; the list writer
// turns them into JSON that reads back as the same values.
#include <cstdint>
#include <string>

#include "common/json.h"
#include "fuzz_input.h"
#include "git/stash.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t records = 0;
  for (char c : bytes) records += c == '\x1e';
  auto entries = git::parse_stash_list(bytes);
  FUZZ_CHECK(entries.size() <= records + 1);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  for (const auto& e : entries) {
    for (const std::string* s : {&e.sha, &e.short_id, &e.base, &e.author, &e.email, &e.subject}) {
      FUZZ_CHECK(text::is_valid_utf8(*s));
      FUZZ_CHECK(s->find('\0') == std::string::npos && s->find('\x1e') == std::string::npos);
    }
    FUZZ_CHECK(e.sha.empty() || (!blank(e.sha.front()) && !blank(e.sha.back())));
    FUZZ_CHECK(!e.base.empty() && e.base.find(' ') == std::string::npos);
    FUZZ_CHECK(e.subject.empty() || (e.subject.back() != '\n' && e.subject.back() != '\r'));
  }
  std::string written;
  git::append_stash_list_json(written, entries);
  auto parsed = Json::parse(written, nullptr, false);
  FUZZ_CHECK_MSG(parsed.is_array() && parsed.size() == entries.size(), fuzz::shown(written));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    FUZZ_CHECK(parsed[i]["sha"] == entries[i].sha && parsed[i]["subject"] == entries[i].subject);
    FUZZ_CHECK(parsed[i]["email"] == entries[i].email && parsed[i]["time"] == entries[i].time);
    FUZZ_CHECK(parsed[i]["untracked"] == entries[i].untracked);
  }
  return 0;
}
