// A text argument read in place: the command bodies run while their request is alive, and
// the texts of the JSON tools can be hundreds of megabytes, so they are not copied.
#pragma once

#include <string_view>

#include "rpc/args.h"

namespace ombrix::json {

struct BorrowedText {
  std::string_view text;  // points into the request's argument object
};

inline Status read_record(const Json& value, BorrowedText& out) {
  if (!value.is_string()) return rpc::detail::type_error(value, "a string");
  out.text = value.get_ref<const std::string&>();
  return {};
}

}  // namespace ombrix::json
