// The last part of a language server's standard error, kept for the report of its end. Each
// read is decoded on its own (a character split between two reads becomes replacement
// characters); when the text grows past kStderrCap bytes it is cut back to about its last
// kStderrKeep bytes, at a character boundary, so a talkative server cannot grow it without
// bound. Thread-safe: the collector appends while the reader may copy.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace ombrix::lsp {

inline constexpr std::size_t kStderrCap = 8192;
inline constexpr std::size_t kStderrKeep = 4096;

class StderrText {
 public:
  void append(std::string_view bytes);
  // The text so far, without white space at either end.
  std::string trimmed() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace ombrix::lsp
