// The program's known folders on Linux: roaming application data under XDG_CONFIG_HOME,
// local application data under XDG_DATA_HOME, each joined with the application identifier.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace ombrix::platform {

inline constexpr const char* kAppIdentifier = "com.ombrix.app";

struct Folders {
  std::filesystem::path roaming;  // settings, session, ".window-state.json", macros, ...
  std::filesystem::path local;    // "replace-undo", "logs", "temp-files"

  std::filesystem::path logs() const { return local / "logs"; }
  std::filesystem::path replace_undo() const { return local / "replace-undo"; }
  std::filesystem::path temp_journal() const { return local / "temp-files"; }
};

// Reads XDG_CONFIG_HOME, XDG_DATA_HOME and HOME; creates nothing.
Folders folders_from_environment();

// The user's home folder: HOME, else the account's home in the user database, else "/".
std::filesystem::path home_folder();

// A private 0700 folder "ombrix-<uid>" under TMPDIR (else /tmp), created when missing and
// refused when it is a symbolic link, owned by someone else or open to others.
Result<std::filesystem::path> private_temp_folder();

}  // namespace ombrix::platform
