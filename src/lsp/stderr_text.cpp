#include "lsp/stderr_text.h"

#include "text/utf8.h"
#include "text/white_space.h"

namespace ombrix::lsp {

void StderrText::append(std::string_view bytes) {
  const std::string piece = text::to_valid_utf8(bytes);
  std::lock_guard<std::mutex> guard(mutex_);
  text_ += piece;
  if (text_.size() <= kStderrCap) return;
  // The first character boundary at or after length - keep: at most `keep` bytes remain.
  std::size_t cut = text_.size() - kStderrKeep;
  while (cut < text_.size() && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) ++cut;
  text_.erase(0, cut);
}

std::string StderrText::trimmed() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return std::string(text::trim_white_space(text_));
}

}  // namespace ombrix::lsp
