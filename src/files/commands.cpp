// The text-file commands: one row each, a named handler each, and the answers' wire form
// (the member order of a file's status, the frame of a read's text).
#include "files/commands.h"

#include <optional>
#include <string>

#include "common/json.h"
#include "files/file_stat.h"
#include "files/read_text.h"
#include "files/save.h"
#include "platform/paths.h"

namespace ombrix::files {
namespace {

struct ReadTextArgs {
  std::string path;
  // Without a value no label is forced and detection chooses from the bytes. A byte-order mark
  // still comes before a given label.
  std::optional<std::string> encoding;
  // With a value the text may be split: the answer carries its start and the remainder waits for
  // fs_read_text_rest.
  std::optional<std::uint64_t> head;
};

struct RestArgs {
  std::uint32_t token = 0;
};

struct PathArgs {
  std::string path;
};

struct TwoPathArgs {
  std::string a;
  std::string b;
};

struct WriteTextArgs {
  std::string path;
  std::string content;
  std::optional<WriteOptions> options;
};

// {"path","name","size","isDir","modifiedMs","readonly"} in this order; path and name in their
// wire form.
Json stat_answer(const FileStat& s) {
  Json j = Json::object();
  j["path"] = platform::path_to_wire(s.path);
  j["name"] = platform::path_to_wire(s.name);
  j["size"] = s.size;
  j["isDir"] = s.is_dir;
  j["modifiedMs"] = s.modified_ms;
  j["readonly"] = s.readonly;
  return j;
}

// A read's answer starts with the length of its header (4 bytes, little-endian), then the
// compact JSON header, its keys in this fixed order ("content" is always ""), then the text.
std::string text_frame(const TextFileHeader& h) {
  // One read may call this twice, first with line endings predicted from the first bytes and again
  // with the final ones, so the result depends on the header alone.
  Json j = Json::object();
  j["path"] = platform::path_to_wire(h.path);
  j["content"] = "";
  j["encoding"] = h.encoding;
  j["hasBom"] = h.has_bom;
  j["eol"] = h.eol;
  j["size"] = h.size;
  j["modifiedMs"] = h.modified_ms;
  j["hadDecodeErrors"] = h.had_decode_errors;
  j["looksBinary"] = h.looks_binary;
  j["mixedEol"] = h.mixed_eol;
  // Present only when the text was split; its token is what fs_read_text_rest takes.
  if (h.rest) j["rest"] = *h.rest;
  // Ill-formed UTF-8 in a value becomes U+FFFD here; the default handler would throw instead.
  std::string header = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  auto n = static_cast<std::uint32_t>(header.size());
  std::string frame(4, '\0');
  // Lowest byte first whatever the host's order: a header of 300 bytes (0x12C) gives 2C 01 00 00.
  for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
  return frame + header;
}

rpc::Reply read_text(rpc::CommandContext& ctx, ReadTextArgs a) {
  std::optional<std::string_view> label;
  // The view points into `a`, which this call owns, so it stays valid through the read.
  if (a.encoding) label = *a.encoding;
  auto read = read_text_file(RestHolder{ctx.state, ctx.caller}, a.path, label, a.head, text_frame);
  if (!read) return rpc::ErrorText{read.message()};
  return std::move(read).value();
}

// Taking removes the entry, so a token works once; a second call, or one after a full table was
// cleared, gets kRestGone.
rpc::Reply read_text_rest(rpc::CommandContext& ctx, RestArgs a) {
  auto rest = take_rest(ctx.state, a.token);
  if (!rest) return rpc::ErrorText{kRestGone};
  return rpc::Bytes(rest->begin(), rest->end());
}

rpc::Reply stat_path(rpc::CommandContext&, PathArgs a) {
  auto s = stat_file(a.path);
  if (!s) return rpc::ErrorText{s.message()};
  return stat_answer(*s);
}

// An empty path or a failed lookup answers false, not an error.
rpc::Reply exists(rpc::CommandContext&, PathArgs a) { return Json(path_exists(a.path)); }

// A path that cannot be resolved comes back unchanged apart from the wire form, so that case is
// not an error.
rpc::Reply normalize(rpc::CommandContext&, PathArgs a) {
  return Json(platform::path_to_wire(fs_normalize_path(a.path)));
}

rpc::Reply write_text(rpc::CommandContext& ctx, WriteTextArgs a) {
  SaveEnvironment env;
  env.recovery_folder = ctx.folders.local / "recovery";
  // Missing options mean a default WriteOptions. On success the answer has the same form as that
  // of fs_stat.
  auto saved = write_text_atomic(a.path, a.content, a.options.value_or(WriteOptions{}), env);
  if (!saved) return rpc::ErrorText{saved.message()};
  return stat_answer(*saved);
}

}  // namespace

void register_commands(rpc::CommandTable& table) {
  using rpc::CommandKind;
  using rpc::field;
  using rpc::path_field;
  // Async goes to the two commands that read or write file contents; the Sync ones query paths or
  // hand over text already in memory.
  table.add<ReadTextArgs>("fs_read_text", CommandKind::Async,
                          {path_field("path", &ReadTextArgs::path), field("encoding", &ReadTextArgs::encoding),
                           field("head", &ReadTextArgs::head)},
                          read_text);
  table.add<RestArgs>("fs_read_text_rest", CommandKind::Sync, {field("token", &RestArgs::token)}, read_text_rest);
  table.add<PathArgs>("fs_stat", CommandKind::Sync, {path_field("path", &PathArgs::path)}, stat_path);
  table.add<PathArgs>("fs_exists", CommandKind::Sync, {path_field("path", &PathArgs::path)}, exists);
  table.add<TwoPathArgs>("fs_same_file", CommandKind::Sync,
                         {path_field("a", &TwoPathArgs::a), path_field("b", &TwoPathArgs::b)},
                         [](rpc::CommandContext&, TwoPathArgs p) { return rpc::Reply(Json(same_file(p.a, p.b))); });
  table.add<PathArgs>("fs_normalize", CommandKind::Sync, {path_field("path", &PathArgs::path)}, normalize);
  table.add<WriteTextArgs>("fs_write_text", CommandKind::Async,
                           {path_field("path", &WriteTextArgs::path), field("content", &WriteTextArgs::content),
                            field("options", &WriteTextArgs::options)},
                           write_text);
}

}  // namespace ombrix::files
