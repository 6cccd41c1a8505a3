// The terminal's output as text for the page: the bytes read so far, cut so that a character
// split between two reads is handed out whole with the second.
#pragma once

#include <string>

namespace ombrix::pty {

// Takes the text out of `bytes` (what was held back from earlier reads, followed by the new
// ones) and leaves in it only a sequence cut off by its end (at most 3 bytes that are
// well-formed so far). Ill-formed sequences before that become U+FFFD.
std::string take_output_text(std::string& bytes);

}  // namespace ombrix::pty
