#include "app/launch_paths.h"

#include <sys/stat.h>

#include <filesystem>

#include "text/utf8.h"

namespace ombrix::app {
namespace {

bool metadata_readable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;  // links followed: a link to nothing is no path
}

}  // namespace

// Linux arguments arrive exactly as the shell split them, so a trailing double quote is a
// real character of the name here, not the remains of a quoted trailing separator.
std::vector<std::string> launch_paths(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.empty() && arg.front() == '-') continue;  // an option
    std::string path;
    if (!arg.empty() && arg.front() == '/') {
      path = arg;  // absolute paths pass exactly as given
    } else {
      // An empty argument names the working folder itself, with a trailing separator.
      path = (std::filesystem::path(cwd) / arg).string();
    }
    if (metadata_readable(path)) paths.push_back(text::to_valid_utf8(path));
  }
  return paths;
}

void on_second_instance(rpc::EventSink& events, const std::vector<std::string>& args, const std::string& cwd,
                        const std::function<void()>& raise_window) {
  try {
    Json list = Json::array();
    for (auto& p : launch_paths(args, cwd)) list.push_back(std::move(p));
    events.emit("open-paths", std::move(list));
  } catch (...) {
    // A lost event must not cost the running instance anything.
  }
  if (!raise_window) return;
  try {
    raise_window();
  } catch (...) {
  }
}

}  // namespace ombrix::app
