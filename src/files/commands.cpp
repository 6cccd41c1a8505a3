#include <optional>
#include <string>

#include "files/commands.h"
#include "files/file_stat.h"
#include "files/read_text.h"
#include "files/save.h"

namespace ombrix::files {
namespace {

struct ReadTextArgs {
  std::string path;
  std::optional<std::string> encoding;
  std::optional<std::uint64_t> head;
};

struct RestArgs {
  std::uint32_t token = 0;
};

struct PathArgs {
  std::string path;
};

struct WriteTextArgs {
  std::string path;
  std::string content;
  std::optional<WriteOptions> options;
};

rpc::Reply bytes_reply(Result<rpc::Bytes> result) {
  if (!result) return rpc::ErrorText{result.message()};
  return std::move(result).value();
}

}  // namespace

void register_commands(rpc::CommandTable& table) {
  using rpc::CommandKind;
  using rpc::field;
  using rpc::path_field;

  table.add<ReadTextArgs>("fs_read_text", CommandKind::Async,
                          {path_field("path", &ReadTextArgs::path), field("encoding", &ReadTextArgs::encoding),
                           field("head", &ReadTextArgs::head)},
                          [](rpc::CommandContext& ctx, ReadTextArgs a) -> rpc::Reply {
                            std::optional<std::string_view> label;
                            if (a.encoding) label = *a.encoding;
                            return bytes_reply(read_text_file(RestHolder{ctx.state, ctx.caller}, a.path, label, a.head));
                          });

  table.add<RestArgs>("fs_read_text_rest", CommandKind::Sync, {field("token", &RestArgs::token)},
                      [](rpc::CommandContext& ctx, RestArgs a) -> rpc::Reply {
                        auto rest = take_rest(ctx.state, a.token);
                        if (!rest) return rpc::ErrorText{kRestGone};
                        return rpc::Bytes(rest->begin(), rest->end());
                      });

  table.add<PathArgs>("fs_stat", CommandKind::Sync, {path_field("path", &PathArgs::path)},
                      [](rpc::CommandContext&, PathArgs a) -> rpc::Reply {
                        auto s = stat_file(a.path);
                        if (!s) return rpc::ErrorText{s.message()};
                        return to_json(*s);
                      });

  table.add<PathArgs>("fs_exists", CommandKind::Sync, {path_field("path", &PathArgs::path)},
                      [](rpc::CommandContext&, PathArgs a) -> rpc::Reply { return Json(path_exists(a.path)); });

  table.add<PathArgs>("fs_normalize", CommandKind::Sync, {path_field("path", &PathArgs::path)},
                      [](rpc::CommandContext&, PathArgs a) -> rpc::Reply { return Json(fs_normalize_path(a.path)); });

  table.add<WriteTextArgs>("fs_write_text", CommandKind::Async,
                           {path_field("path", &WriteTextArgs::path), field("content", &WriteTextArgs::content),
                            field("options", &WriteTextArgs::options)},
                           [](rpc::CommandContext& ctx, WriteTextArgs a) -> rpc::Reply {
                             SaveEnvironment env;
                             env.recovery_folder = ctx.folders.local / "recovery";
                             auto saved = write_text_atomic(a.path, a.content, a.options.value_or(WriteOptions{}), env);
                             if (!saved) return rpc::ErrorText{saved.message()};
                             return to_json(*saved);
                           });
}

}  // namespace ombrix::files
