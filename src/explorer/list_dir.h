// One folder level for the Explorer: the entries as the folder lists them, links described as
// themselves, hidden (dot) names left out unless asked for, then folders first and names in
// lower-case code-point order. Nothing is written and nothing is kept between calls.
//
// A listing is held compactly (every name in one buffer, one fixed-size record per entry)
// and its answer is written straight to JSON text: a folder of a hundred thousand entries
// costs no allocation per entry. The entries' sizes and times are read with one statx per
// entry (Linux folder records carry only the type), spread over a few threads when a folder
// is large; meanwhile the names are sorted by the types the records give. The answer is
// measured first and then written in place, in parts side by side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::explorer {

struct DirListing {
  struct Entry {
    std::uint32_t name_at = 0;  // offset of the name in `names` (NUL-terminated there)
    std::uint32_t name_size = 0;
    bool is_dir = false;  // a folder and not a link to one
    bool empty = false;   // only for folders: it could be opened and holds no entry at all
    bool gone = false;    // vanished while it was read: not part of the answer
    std::uint64_t size = 0;
    std::uint64_t modified_ms = 0;  // 0 before 1970
  };

  std::string folder;  // the path as given
  std::string names;   // each in its wire form (platform/paths.h), so valid UTF-8
  std::vector<Entry> entries;

  std::string_view name(const Entry& e) const { return {names.data() + e.name_at, e.name_size}; }
  // The wire form of the folder as given, "/" (unless it ends in one) and the name.
  std::string path(const Entry& e) const;
};

// "{path}: {system error text}" when the folder cannot be opened. Entries that vanish while
// they are read are left out.
Result<DirListing> list_dir(const std::string& path, bool show_hidden);

// Stable: folders before the rest, then by the lower-case form of the name compared as UTF-8.
void sort_dir_entries(DirListing& listing);

// The answer of `fs_list_dir`: a JSON list of {name, path, isDir, size, modifiedMs, empty}.
std::string dir_listing_json(const DirListing& listing);

}  // namespace ombrix::explorer
