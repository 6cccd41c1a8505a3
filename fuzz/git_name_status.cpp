// Reading git's name-status output (`--name-status -z`): any bytes give entries whose texts
// are UTF-8, whose path is the root joined with the relative path, whose status is one
// character, and which carry a source path exactly when they are renames or copies; the
// list writer turns them into JSON that reads back as the same texts.
#include <cstdint>
#include <string>

#include "common/json.h"
#include "fuzz_input.h"
#include "git/changed_files.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string root = "/repo";
  std::size_t nuls = 0;
  for (char c : bytes) nuls += c == '\0';
  auto files = git::parse_name_status(bytes, root);
  FUZZ_CHECK(files.size() <= nuls / 2 + 1);
  for (const auto& f : files) {
    FUZZ_CHECK(f.path == root + "/" + f.rel);
    FUZZ_CHECK(!f.rel.empty() && f.rel.find('\0') == std::string::npos);
    FUZZ_CHECK(f.rel.front() != '\r' && f.rel.front() != '\n');
    FUZZ_CHECK(text::is_valid_utf8(f.rel) && text::is_valid_utf8(f.status));
    std::size_t pos = 0;
    (void)text::next_code_point(f.status, pos);
    FUZZ_CHECK_MSG(!f.status.empty() && pos == f.status.size(), fuzz::shown(f.status));
    FUZZ_CHECK(f.orig_rel.has_value() == (f.status == "R" || f.status == "C"));
    if (f.orig_rel) FUZZ_CHECK(!f.orig_rel->empty() && text::is_valid_utf8(*f.orig_rel));
  }
  // The list writer's text is JSON that gives the same texts back.
  std::string written;
  git::append_changed_files_json(written, files);
  auto parsed = Json::parse(written, nullptr, false);
  FUZZ_CHECK_MSG(parsed.is_array() && parsed.size() == files.size(), fuzz::shown(written));
  for (std::size_t i = 0; i < files.size(); ++i) {
    FUZZ_CHECK(parsed[i]["path"] == files[i].path && parsed[i]["rel"] == files[i].rel);
    FUZZ_CHECK(parsed[i]["status"] == files[i].status);
    FUZZ_CHECK(files[i].orig_rel ? parsed[i]["origRel"] == *files[i].orig_rel : parsed[i]["origRel"].is_null());
  }
  return 0;
}
