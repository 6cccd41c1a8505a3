// Saving text: encoding in the chosen encoding, then replacing the file in one step through
// a temporary file beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "text/encoding/encoding.h"
#include "files/file_stat.h"
#include "platform/file_ops.h"

namespace ombrix::files {

struct WriteOptions {
  std::optional<std::string> encoding;  // a label; absent or unknown means UTF-8
  std::optional<bool> bom;              // absent means false
};
Status read_record(const Json& json, WriteOptions& options);

// The text in the encoding, with a byte-order mark in front when asked for and the encoding
// is UTF-8, UTF-16LE or UTF-16BE. When a character has no bytes in the encoding the error is
// "UNMAPPABLE\t{count}\t{first character}\t{line}\t{encoding name}".
Result<std::string> encode_text(std::string_view text, text::encoding::Encoding encoding, bool bom);

struct SaveEnvironment {
  platform::FileOps* ops = nullptr;       // the system's when not given
  std::filesystem::path recovery_folder;  // where an in-place save keeps a copy it could not put back
  mode_t mode_for_new = 0666;             // a new file's mode, less the umask
};

// A target that is not a regular file is refused before anything is written: "{path}: not a
// regular file" for a FIFO, a device or a socket, "cannot save {path}: Is a directory (os
// error 21)" for a folder.
Result<FileStat> write_text_atomic(const std::string& path, std::string_view content, const WriteOptions& options,
                                   const SaveEnvironment& env = {});

}  // namespace ombrix::files
