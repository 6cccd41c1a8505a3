#include <filesystem>

#include "app/app_commands.h"
#include "app/crash_log.h"
#include "app/launch_paths.h"

namespace ombrix::app {
namespace {

// The process's current folder at the time of the call, empty when it cannot be read.
std::string current_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

void register_app_commands(rpc::CommandTable& table) {
  table.add("startup_paths", rpc::CommandKind::Sync, [](rpc::CommandContext& ctx) -> rpc::Reply {
    Json list = Json::array();
    for (auto& path : launch_paths(ctx.launch.args, current_folder())) list.push_back(std::move(path));
    return list;
  });
  table.add("take_crash_report", rpc::CommandKind::Sync, [](rpc::CommandContext& ctx) -> rpc::Reply {
    auto path = take_crash_report(ctx.folders);
    return path ? Json(*path) : Json(nullptr);
  });
}

}  // namespace ombrix::app
