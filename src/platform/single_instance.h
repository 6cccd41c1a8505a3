// One running instance per user and profile: a Unix socket in a private per-user folder.
// A later start hands its arguments and working folder to the running one and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace ombrix::platform {

struct SecondStart {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;

  // Becomes the running instance for this user and profile (the roaming folder names the
  // profile), or, when one already runs, hands it `args` and `cwd` and answers nullptr: the
  // caller then exits 0 without opening a window. `answer`, when given, receives the line the
  // running instance sent back (see `listen`).
  static Result<std::unique_ptr<SingleInstance>> acquire(const std::string& profile_key,
                                                         const std::vector<std::string>& args,
                                                         const std::string& cwd, std::string* answer = nullptr);

  // Accepts later starts on the GLib default main context; `handler` runs on the main thread.
  // Each later start is sent `answer` (one line, for it to print) with the acknowledgement.
  virtual void listen(std::function<void(SecondStart)> handler, std::string answer = {}) = 0;
};

// The private folder of the instance sockets: $XDG_RUNTIME_DIR/com.ombrix.app when the
// runtime folder is ours, else /tmp/com.ombrix.app-<uid>; created 0700 when missing and
// refused when it is a link, someone else's or open to others.
Result<std::filesystem::path> single_instance_folder();

}  // namespace ombrix::platform
