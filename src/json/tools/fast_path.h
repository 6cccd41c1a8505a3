// The fast path of the formatter, for the common case: strict JSON that is valid. The byte
// classes of 64 bytes at a time (strings, escapes, blanks, punctuation) are computed with
// vector instructions into the positions of the document's tokens, which the reader then
// walks without looking at blanks or string contents again.
//
// It answers nothing for anything else (a syntax error, a comment, a trailing comma, output
// past the cap): the exact reader then runs from the start and finds what there is to say,
// so messages and positions have one source.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/tools/format_json_stream.h"

namespace ombrix::json {

// Whether this processor runs the fast path at all.
bool fast_path_available();

// The outcome for a valid strict JSON text, identical to the exact reader's; none when the
// text needs the exact reader.
std::optional<JsonToolResult> format_strict_json_fast(std::string_view text, const JsonFormatMode& mode);

// What an answer puts around the output of a valid text; the command rows define it.
struct AnswerFrame {
  std::string_view head;
  std::string_view tail;
};

// The same for minify and pretty mode, written directly as the commands' answer: the frame's
// head, the output escaped as the inside of a JSON string, the frame's tail.
std::optional<std::string> format_strict_json_answer(std::string_view text, const JsonFormatMode& mode,
                                                     const AnswerFrame& frame);

}  // namespace ombrix::json
