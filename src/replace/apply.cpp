#include "replace/apply.h"

#include <sys/stat.h>
#include <unistd.h>

#include "files/save.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "replace/digest.h"
#include "replace/read_bytes.h"
#include "replace/write_atomic.h"
#include "rpc/args.h"
#include "text/encoding/decoder.h"
#include "text/encoding/sniff.h"

namespace ombrix::replace {
namespace {

// "{encoding} cannot store “{char}” (line {n}); file left unchanged" for the encoder's
// UNMAPPABLE record; any other text as it is.
std::string encode_error_text(const std::string& message) {
  constexpr std::string_view kTag = "UNMAPPABLE\t";
  if (message.rfind(kTag, 0) != 0) return message;
  std::vector<std::string> fields;
  std::size_t from = kTag.size();
  for (;;) {
    std::size_t tab = message.find('\t', from);
    fields.push_back(message.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  if (fields.size() != 4) return message;
  return fields[3] + " cannot store \u201C" + fields[1] + "\u201D (line " + fields[2] + "); file left unchanged";
}

bool modified_after(const struct stat& st, std::uint64_t searched_ms) {
  if (st.st_mtim.tv_sec < 0) return false;
  std::uint64_t ms = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                     static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
  return ms > searched_ms;
}

ReplaceResult replace_one(const ReplaceTarget& target, std::size_t index, const Replacer& replacer,
                          std::optional<BackupFolder>& backups, platform::FileOps& ops, FolderFlush& flush) {
  ReplaceResult result;
  result.path = target.path;
  auto fail = [&](std::string text) {
    result.error = std::move(text);
    return result;
  };
  SkipSet skip(target.skip.begin(), target.skip.end());

  struct stat st {};
  if (int e = ops.stat(target.path, st)) return fail(platform::os_error_text(e));
  if (target.searched_ms && modified_after(st, *target.searched_ms)) return fail(kChangedText);
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kFileSizeLimit)
    return fail(std::to_string(size / 1048576) +
                " MB is too large for Replace in Files; open the file and use Replace All");

  auto bytes = read_bytes(ops, target.path);
  if (!bytes) return fail(bytes.message());
  auto detected = text::encoding::detect_encoding(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                                  bytes->size(), std::nullopt);
  auto decoded = text::encoding::decode(detected.encoding, std::string_view(*bytes).substr(detected.bom_length));
  if (decoded.had_errors)
    return fail("not valid " + std::string(text::encoding::encoding_name(detected.encoding)) +
                " text; file left unchanged");

  auto replaced = replacer.apply(decoded.text, skip);
  if (!replaced) return fail(replaced.message());
  if (replaced->count == 0) return result;

  auto encoded = files::encode_text(replaced->text, detected.encoding, detected.bom_length > 0);
  if (!encoded) return fail(encode_error_text(encoded.message()));

  std::optional<std::string> backup_path;
  if (backups && backups->budget >= bytes->size()) {
    backups->budget -= bytes->size();
    std::string path = (backups->dir / (std::to_string(index) + ".bak")).string();
    platform::ReplaceOptions options;
    options.ops = &ops;
    options.sync_folder = false;
    flush.add_folder_of(path);
    if (auto s = platform::write_file_atomically(path, *bytes, options); !s) {
      backups->budget += bytes->size();
      return fail("could not back up the original: " + s.message());
    }
    backup_path = std::move(path);
  }

  if (auto s = write_bytes_atomic(target.path, *encoded, ops, &flush); !s) {
    if (backup_path) ops.unlink(*backup_path);
    return fail(s.message());
  }
  result.replaced = replaced->count;
  result.backup = std::move(backup_path);
  result.digest = content_digest(*encoded);
  return result;
}

}  // namespace

Status read_record(const Json& value, ReplaceTarget& out) {
  if (!value.is_object()) return rpc::detail::type_error(value, "struct ReplaceTarget");
  if (auto s = rpc::read_member(value, "path", out.path); !s) return s;
  if (auto s = rpc::read_member(value, "searchedMs", out.searched_ms); !s) return s;
  out.skip.clear();
  auto it = value.find("skip");
  if (it == value.end()) return {};
  if (!it->is_array()) return rpc::detail::type_error(*it, "a sequence");
  for (const auto& pair : *it) {
    if (!pair.is_array()) return rpc::detail::type_error(pair, "a tuple of size 2");
    if (pair.size() != 2)
      return make_error("invalid length " + std::to_string(pair.size()) + ", expected a tuple of size 2");
    SkipPair p;
    if (auto s = rpc::detail::read_value(pair[0], p.first); !s) return s;
    if (auto s = rpc::detail::read_value(pair[1], p.second); !s) return s;
    out.skip.push_back(p);
  }
  return {};
}

Json to_json(const ReplaceResult& r) {
  Json j = Json::object();
  j["path"] = r.path;
  j["replaced"] = r.replaced;
  j["error"] = r.error ? Json(*r.error) : Json(nullptr);
  j["backup"] = r.backup ? Json(*r.backup) : Json(nullptr);
  j["digest"] = r.digest ? Json(*r.digest) : Json(nullptr);
  return j;
}

std::vector<ReplaceResult> apply_replacements(const std::vector<ReplaceTarget>& targets, const Replacer& replacer,
                                              std::optional<BackupFolder> backups, platform::FileOps& ops) {
  std::vector<ReplaceResult> results;
  results.reserve(targets.size());
  // Each folder is flushed once, before the answer: a rename lost in a crash before that
  // leaves a whole file, old or new, never a part.
  FolderFlush flush(ops);
  for (std::size_t i = 0; i < targets.size(); ++i)
    results.push_back(replace_one(targets[i], i, replacer, backups, ops, flush));
  flush.flush();
  return results;
}

}  // namespace ombrix::replace
