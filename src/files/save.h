// Saving text: encoding in the chosen encoding, then replacing the file in one step through
// a temporary file beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "files/encoding/encoding.h"
#include "files/file_ops.h"
#include "files/file_stat.h"
#include "files/temp_file.h"

namespace ombrix::files {

struct WriteOptions {
  std::optional<std::string> encoding;  // a label; absent or unknown means UTF-8
  std::optional<bool> bom;              // absent means false
};
Status read_record(const Json& json, WriteOptions& options);

// The text in the encoding, with a byte-order mark in front when asked for and the encoding
// is UTF-8, UTF-16LE or UTF-16BE. When a character has no bytes in the encoding the error is
// "UNMAPPABLE\t{count}\t{first character}\t{line}\t{encoding name}".
Result<std::string> encode_text(std::string_view text, encoding::Encoding encoding, bool bom);

// The file a save of `path` writes: a symbolic link's final target, else the path itself.
std::string resolve_save_target(const std::string& path, FileOps& ops = system_file_ops());

// Puts the temporary file in the target's place: the target's mode and owner go to it first
// (a new file gets the mode that the umask allows), a target the user may not write is
// refused, then the rename, then the folder is flushed. Errors are the system's text.
Status replace_file_atomically(TempFile& temp, const std::string& target);

struct SaveEnvironment {
  FileOps* ops = nullptr;                 // the system's when not given
  std::filesystem::path recovery_folder;  // where an in-place save keeps a copy it could not put back
};

Result<FileStat> write_text_atomic(const std::string& path, std::string_view content, const WriteOptions& options,
                                   const SaveEnvironment& env = {});

}  // namespace ombrix::files
