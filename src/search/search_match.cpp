/*
 * Turns match records and the final summary into JSON objects; the key names are what the receiver
 * reads, so they must change together with it.
 */
#include "search/search_match.h"

namespace ombrix::search {

Json to_json(const SearchMatch& m) {
  Json j = Json::object();
  // A record without a path gives an empty string, not null.
  j["path"] = m.path ? *m.path : std::string();
  j["line"] = m.line;
  j["col"] = m.col;
  j["len"] = m.len;
  j["preview"] = m.preview;
  j["previewCol"] = m.preview_col;
  j["previewCut"] = m.preview_cut;
  return j;
}

Json to_json(const SearchSummary& s) {
  Json j = Json::object();
  j["searchId"] = s.search_id;
  j["filesSearched"] = s.files_searched;
  j["matches"] = s.matches;
  j["truncated"] = s.truncated;
  j["cancelled"] = s.cancelled;
  j["cappedPaths"] = s.capped_paths;
  return j;
}

}  // namespace ombrix::search
