// The byte forms of a file list on a clipboard. The drop-file block: a 20-byte header (offset
// of the first path = 20, a point, a flag, "wide" = 1) and then each path in UTF-16LE with a
// 16-bit zero, one more zero after the last. The drop effect: one little-endian 32-bit value,
// 2 for cut files and 5 for copied ones. The desktop's "x-special/gnome-copied-files": "cut"
// or "copy", then one file URI a line; "text/uri-list": one URI a line, CR LF ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform {

struct ClipboardFiles {
  std::vector<std::string> paths;
  bool cut = false;
};

std::string encode_drop_files(const std::vector<std::string>& paths);
// Nothing when the block is malformed or one path cannot be read.
std::optional<std::vector<std::string>> decode_drop_files(const std::string& block);

std::string encode_drop_effect(bool cut);
// Cut exactly when the block has at least 4 bytes and its first byte says move and not copy.
bool decode_drop_effect(const std::string& block);

std::string encode_gnome_copied_files(const ClipboardFiles& files);
std::optional<ClipboardFiles> decode_gnome_copied_files(const std::string& text);
std::string encode_uri_list(const std::vector<std::string>& paths);
// The local files of a URI list; comment lines and addresses that are not local files are skipped.
std::vector<std::string> decode_uri_list(const std::string& text);

// A local path as a file:// URI (everything but unreserved characters and "/" escaped), and
// back; nothing for a URI that is not a local file.
std::string file_uri(const std::string& path);
std::optional<std::string> path_of_file_uri(const std::string& uri);

}  // namespace ombrix::platform
