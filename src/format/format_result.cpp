/*
 * Turns one formatter outcome into a JSON object, adding members in wire order.
 */
#include "format/format_result.h"

namespace ombrix::format {

Json FormatResult::to_json() const {
  Json j = Json::object();
  j["ok"] = ok;
  j["output"] = output;
  j["error"] = error;
  j["notFound"] = not_found;
  return j;
}

}  // namespace ombrix::format
