#include "replace/apply.h"

#include <sys/stat.h>
#include <unistd.h>


#include "files/save.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "replace/digest.h"
#include "replace/parallel_writes.h"
#include "replace/read_bytes.h"
#include "replace/undo_record.h"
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

std::string too_large_text(std::uint64_t size) {
  return std::to_string(size / 1048576) + " MB is too large for Replace in Files; open the file and use Replace All";
}

bool modified_after(const struct stat& st, std::uint64_t searched_ms) {
  if (st.st_mtim.tv_sec < 0) return false;
  std::uint64_t ms = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                     static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
  return ms > searched_ms;
}

// The original file itself becomes the backup under a second name when nothing else can
// change it: the rewrite puts a new file in its place, so the old one keeps exactly the bytes
// that were read, with no copy to write and flush. That needs the file to have had no other
// name (a write through another link would change the backup), the backup folder on the same
// file system, and the file unchanged since it was read. Otherwise the caller copies.
bool link_backup(platform::FileOps& ops, const std::string& path, const std::string& backup,
                 const struct stat& read_from) {
  if (read_from.st_nlink != 1) return false;
  ops.unlink(backup);
  if (ops.link(path, backup) != 0) return false;
  struct stat now {};
  bool same = ops.stat(backup, now) == 0 && now.st_dev == read_from.st_dev && now.st_ino == read_from.st_ino &&
              now.st_size == read_from.st_size && now.st_mtim.tv_sec == read_from.st_mtim.tv_sec &&
              now.st_mtim.tv_nsec == read_from.st_mtim.tv_nsec && now.st_nlink == 2;
  if (same) return true;
  ops.unlink(backup);
  return false;
}

// What is left of a target once its new bytes and its backup are there: writing it.
struct PendingWrite {
  std::string bytes;
  std::optional<std::string> backup;
  std::uint64_t count = 0;
};

// An exception thrown for one file (no memory for its text, say) fails that file alone.
std::string exception_text(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "not enough memory for this file; file left unchanged";
  return std::string(e.what()) + "; file left unchanged";
}

// The steps up to the backup. A target that is to be written answers its write in `pending`.
ReplaceResult prepare_one(const ReplaceTarget& target, std::size_t index, const Replacer& replacer,
                          std::optional<BackupFolder>& backups, platform::FileOps& ops, FolderFlush& flush,
                          std::optional<PendingWrite>& pending) {
  ReplaceResult result;
  result.path = target.path;
  auto fail = [&](std::string text) {
    result.error = std::move(text);
    return result;
  };
  SkipSet skip(target.skip.begin(), target.skip.end());

  struct stat st {};
  if (int e = ops.stat(target.path, st)) return fail(platform::os_error_text(e));
  // As the search skips them: a FIFO would hold the call (and the replace lock) until a
  // writer came, and a device such as /dev/zero never ends.
  if (!S_ISREG(st.st_mode)) return fail(kNotRegularText);
  if (target.searched_ms && modified_after(st, *target.searched_ms)) return fail(kChangedText);
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kFileSizeLimit) return fail(too_large_text(size));

  auto bytes = read_bytes(ops, target.path, kFileSizeLimit, too_large_text(kFileSizeLimit + 1));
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
    flush.add_folder_of(path);
    if (!link_backup(ops, target.path, path, st)) {
      platform::ReplaceOptions options;
      options.ops = &ops;
      options.sync_folder = false;
      if (auto s = platform::write_file_atomically(path, *bytes, options); !s) {
        backups->budget += bytes->size();
        return fail("could not back up the original: " + s.message());
      }
    }
    backup_path = std::move(path);
  }

  pending = PendingWrite{std::move(*encoded), std::move(backup_path), replaced->count};
  return result;
}

// On a writer: the digest, the journal's line for the file, then the write itself.
void finish_write(ReplaceResult& result, PendingWrite& w, platform::FileOps& ops, FolderFlush& flush,
                  UndoJournal* journal) {
  Status written;
  std::string digest;
  try {
    digest = content_digest(w.bytes);
    if (journal && w.backup) journal->add({result.path, *w.backup, digest});
    written = write_bytes_atomic(result.path, w.bytes, ops, &flush);
  } catch (const std::exception& e) {
    written = make_error(exception_text(e));
  }
  if (!written) {
    if (w.backup) ops.unlink(*w.backup);
    result.error = written.message();
    return;
  }
  result.replaced = w.count;
  result.backup = std::move(w.backup);
  result.digest = std::move(digest);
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
  std::optional<UndoJournal> journal;
  if (backups && backups->record_summary) journal.emplace(backups->dir, *backups->record_summary);
  {
    ParallelWrites writes(writer_threads_for(ops));
    for (std::size_t i = 0; i < targets.size(); ++i) {
      writes.claim(targets[i].path);
      std::optional<PendingWrite> pending;
      // Reserved above: a result keeps its place while its write is under way.
      ReplaceResult& result = results.emplace_back();
      try {
        result = prepare_one(targets[i], i, replacer, backups, ops, flush, pending);
      } catch (const std::exception& e) {
        result = ReplaceResult{targets[i].path, 0, exception_text(e), std::nullopt, std::nullopt};
        pending.reset();
      }
      if (!pending) continue;
      writes.submit([&result, &ops, &flush, &journal, w = std::move(*pending)]() mutable {
        finish_write(result, w, ops, flush, journal ? &*journal : nullptr);
      });
    }
    writes.drain();
  }
  flush.flush();
  if (journal) {
    std::vector<UndoEntry> rewritten;
    for (const auto& r : results)
      if (r.replaced > 0 && !r.error && r.backup && r.digest) rewritten.push_back({r.path, *r.backup, *r.digest});
    journal->finish(rewritten);
  }
  return results;
}

}  // namespace ombrix::replace
