// The journal of a Replace in Files cut off by a kill, as read back at the next start (the
// file lives in the application's data folder, where another program may have changed it):
// any text answers either nothing or a record in the interface's form, naming files that
// the journal's whole lines name, in their order.
#include <cstdint>
#include <sstream>
#include <string>

#include "common/json.h"
#include "fuzz_input.h"
#include "replace/undo_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrix;
  const std::string journal(reinterpret_cast<const char*>(data), size);
  auto record = replace::record_of_journal(journal);
  if (!record) return 0;
  Json parsed = Json::parse(*record, nullptr, false);
  FUZZ_CHECK(parsed.is_object() && parsed.size() == 2);
  FUZZ_CHECK(parsed["summary"].is_string());
  const Json& entries = parsed["entries"];
  FUZZ_CHECK(entries.is_array() && !entries.empty());
  // Each entry is a whole line of the journal after its first, in order.
  std::istringstream lines(journal);
  std::string line;
  std::getline(lines, line);
  for (const auto& e : entries) {
    FUZZ_CHECK(e.is_object() && e.size() == 3);
    FUZZ_CHECK(e["path"].is_string() && e["backup"].is_string() && e["digest"].is_string());
    FUZZ_CHECK(std::getline(lines, line) && !lines.eof());
    Json from = Json::parse(line, nullptr, false);
    FUZZ_CHECK(from.is_object() && from["path"] == e["path"] && from["backup"] == e["backup"] &&
               from["digest"] == e["digest"]);
  }
  return 0;
}
