// UTF-8 well-formedness of a text read piece by piece (a large document's bytes), with the
// validator of text/utf8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/tools/text_reader.h"

namespace ombrix::json {

struct Utf8Scan {
  std::optional<std::uint64_t> first_invalid;  // none when the whole text is valid
  bool shrank = false;                         // the reader came short of the length
};

// The offset of the first byte that is not part of a well-formed sequence, if any.
Utf8Scan scan_utf8(const TextReader& reader);

}  // namespace ombrix::json
