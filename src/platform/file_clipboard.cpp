/*
 * Keeps one file list in process memory as named byte blocks: put encodes the paths and the cut
 * flag, and get decodes them again on each call. One mutex guards the map, and formats hands out a
 * copy of it.
 */
#include "platform/file_clipboard.h"

namespace ombrix::platform {

Status MemoryClipboard::put(const ClipboardFiles& files) {
  if (files.paths.empty()) return make_error(kNoFilesText);
  std::lock_guard<std::mutex> guard(mutex_);
  // Formats left by set_format or an earlier put go first, so the map then holds just the two
  // blocks of this list.
  formats_.clear();
  formats_[kDropFilesFormat] = encode_drop_files(files.paths);
  formats_[kDropEffectFormat] = encode_drop_effect(files.cut);
  return {};
}

Result<ClipboardFiles> MemoryClipboard::get() {
  std::lock_guard<std::mutex> guard(mutex_);
  ClipboardFiles files;
  auto list = formats_.find(kDropFilesFormat);
  if (list == formats_.end()) return files;
  auto paths = decode_drop_files(list->second);
  if (!paths) return files;  // a list that cannot be read counts as none, effect unread
  files.paths = std::move(*paths);
  auto effect = formats_.find(kDropEffectFormat);
  if (effect != formats_.end()) files.cut = decode_drop_effect(effect->second);
  return files;
}

void MemoryClipboard::clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  formats_.clear();
}

std::map<std::string, std::string> MemoryClipboard::formats() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return formats_;
}

void MemoryClipboard::set_format(const std::string& name, std::string bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  formats_[name] = std::move(bytes);
}

}  // namespace ombrix::platform
