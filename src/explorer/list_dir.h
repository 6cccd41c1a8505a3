// One folder level for the Explorer: the entries as the folder lists them, links described as
// themselves, hidden (dot) names left out unless asked for, then folders first and names in
// lower-case code-point order. Nothing is written and nothing is kept between calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace ombrix::explorer {

struct DirListEntry {
  std::string name;  // valid UTF-8 (U+FFFD for bytes that are not)
  std::string path;  // the folder as given, "/" and the name
  bool is_dir = false;  // a folder and not a link to one
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;  // 0 before 1970
  bool empty = false;  // only for folders: it could be opened and holds no entry at all
};

// "{path}: {system error text}" when the folder cannot be opened. Entries that vanish while
// they are read are left out.
Result<std::vector<DirListEntry>> list_dir(const std::string& path, bool show_hidden);

// Stable: folders before the rest, then by the lower-case form of the name.
void sort_dir_entries(std::vector<DirListEntry>& entries);

// The Unicode simple lower-case form of a UTF-8 text (invalid bytes become U+FFFD).
std::string lower_case(const std::string& text);

}  // namespace ombrix::explorer
