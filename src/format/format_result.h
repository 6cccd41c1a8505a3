// What running one external formatter gives the interface: {ok, output, error, notFound},
// in that member order. Every outcome, a failure to start included, is one of these records.
#pragma once

#include <string>

#include "common/json.h"

namespace ombrix::format {

struct FormatResult {
  bool ok = false;
  std::string output;  // valid UTF-8; empty unless ok
  std::string error;   // valid UTF-8; empty when ok
  bool not_found = false;

  static FormatResult success(std::string output) { return {true, std::move(output), {}, false}; }
  static FormatResult failure(std::string error, bool not_found = false) {
    return {false, {}, std::move(error), not_found};
  }

  Json to_json() const;
};

}  // namespace ombrix::format
