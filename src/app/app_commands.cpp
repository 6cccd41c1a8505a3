/*
 * Answers two start-up questions: which paths this run was launched with, and where the crash log
 * of an earlier failure now lies.
 */
#include "app/app_commands.h"
#include "app/crash_log.h"
#include "app/launch_paths.h"
#include "platform/paths.h"

namespace ombrix::app {
namespace {

rpc::Reply startup_paths(rpc::CommandContext& ctx) {
  Json list = Json::array();
  for (auto& path : launch_paths(ctx.launch.args, platform::current_folder())) list.push_back(std::move(path));
  return list;
}

rpc::Reply crash_report(rpc::CommandContext& ctx) {
  // Taking renames the log, so asking again gives null until another crash is logged.
  auto path = take_crash_report(ctx.folders);
  return path ? Json(*path) : Json(nullptr);
}

}  // namespace

void register_app_commands(rpc::CommandTable& table) {
  table.add("startup_paths", rpc::CommandKind::Sync, startup_paths);
  table.add("take_crash_report", rpc::CommandKind::Sync, crash_report);
}

}  // namespace ombrix::app
