// Where the file list of copy, cut and paste lives. The native window puts one on the
// desktop's clipboard, so that file managers see it; in browser mode the list stays in this
// process, kept in the drop-file form the codec writes. Every call is safe from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "platform/clipboard_codec.h"

namespace ombrix::platform {

inline constexpr const char* kNoFilesText = "no files to put on the clipboard";

class FileClipboard {
 public:
  virtual ~FileClipboard() = default;
  // An empty list is refused with kNoFilesText and leaves the clipboard as it was.
  virtual Status put(const ClipboardFiles& files) = 0;
  // No file list (text, an image, nothing, or one that cannot be read): no paths, not cut.
  virtual Result<ClipboardFiles> get() = 0;
  virtual void clear() = 0;
};

class MemoryClipboard : public FileClipboard {
 public:
  Status put(const ClipboardFiles& files) override;
  Result<ClipboardFiles> get() override;
  void clear() override;
  // The formats as they are held, for tests of the byte forms.
  std::map<std::string, std::string> formats() const;
  void set_format(const std::string& name, std::string bytes);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> formats_;
};

inline constexpr const char* kDropFilesFormat = "CF_HDROP";
inline constexpr const char* kDropEffectFormat = "Preferred DropEffect";

}  // namespace ombrix::platform
