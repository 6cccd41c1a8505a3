/*
 * Turns text into bytes in memory first and changes the disk only once that has worked. The usual
 * path finds the target, makes missing folders, fills and flushes a temporary file in the target's
 * folder and lets it replace the target. When no temporary file can be made but the target exists,
 * the bytes go over the target itself; its old content is held in memory meanwhile, to be put back
 * on failure or else kept in a recovery folder.
 */
#include "files/save.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "text/encoding/encoder.h"
#include "text/utf8.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "rpc/args.h"

namespace ombrix::files {
namespace {

using platform::FileOps;

using text::encoding::Encoding;

// The bytes of a save: a mark, then either the text itself or the encoder's output.
struct Encoded {
  // Points at a static literal, while `text` points into the caller's string, so an Encoded must
  // not outlive the text it was made from.
  std::string_view mark;
  std::string_view text;  // when the text's own bytes are written
  std::string storage;    // else the encoder's output
  bool encoded = false;
  // Made anew on each call: moving an Encoded can move the characters of a short `storage`, and a
  // view kept in a field would still point at the old place.
  std::string_view body() const { return encoded ? std::string_view(storage) : text; }
  std::uint64_t size() const { return mark.size() + body().size(); }
};

std::string_view byte_order_mark(Encoding e) {
  switch (e) {
    case Encoding::Utf8: return "\xEF\xBB\xBF";
    case Encoding::Utf16LE: return "\xFF\xFE";
    case Encoding::Utf16BE: return "\xFE\xFF";
    default: return {};
  }
}

// The line is one more than the breaks before the first bad character. In "a\nb\nж" that character
// is at byte 4, two line feeds precede it, and the line is 3.
std::string unmappable_text(std::string_view text, const text::encoding::Unmappable& u, Encoding e) {
  // Counting by LF counts a CRLF once; CR is used only when the text has no LF at all.
  char line_break = text.find('\n') != std::string_view::npos ? '\n' : '\r';
  std::size_t line = 1 + static_cast<std::size_t>(
                             std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(u.first_offset), line_break));
  std::string first(4, '\0');
  first.resize(static_cast<std::size_t>(text::put_utf8(first.data(), u.first) - first.data()));
  return "UNMAPPABLE\t" + std::to_string(u.count) + "\t" + first + "\t" + std::to_string(line) + "\t" +
         std::string(text::encoding::encoding_name(e));
}

Result<Encoded> encode_for_save(std::string_view text, Encoding e, bool bom) {
  Encoded out;
  if (bom) out.mark = byte_order_mark(e);
  // These bytes are written as they are, without a copy. Replacement gets no mark even when one is
  // asked for.
  if (e == Encoding::Utf8 || e == Encoding::Replacement) {
    out.text = text;
    return out;
  }
  // One pass both counts what cannot be encoded and produces the bytes.
  text::encoding::Unmappable u = text::encoding::encode(e, text, &out.storage);
  if (u.count) return make_error(unmappable_text(text, u, e));
  out.encoded = true;
  return out;
}

std::uint64_t now_ms() {
  auto t = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
  // A clock set before 1970 gives a negative count, which as an unsigned number would be a time
  // far in the future.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// An empty parent becomes ".", which names the same folder and keeps the string non-empty, as
// create_folders needs when it reads `folder.front()`.
std::string folder_of(const std::string& path) {
  std::string folder = platform::parent_folder(path);
  return folder.empty() ? "." : folder;
}

// Creates the folder and every missing parent; the error is the system's text alone.
Status create_folders(FileOps& ops, const std::string& folder) {
  // Starting behind a leading slash leaves the root out. "/a/b" gives "/a", then "/a/b"; `pos` is
  // then 5, past the length of 4, and the loop ends.
  std::size_t pos = folder.front() == '/' ? 1 : 0;
  while (pos <= folder.size()) {
    std::size_t slash = folder.find('/', pos);
    if (slash == std::string::npos) slash = folder.size();
    std::string prefix = folder.substr(0, slash);
    pos = slash + 1;
    if (prefix.empty() || prefix.back() == '/') continue;
    struct stat st {};
    if (ops.stat(prefix, st) == 0) continue;
    int error = ops.mkdir(prefix, 0777);
    // EEXIST is no failure: another process may have made the folder since the stat.
    if (error && error != EEXIST) return make_error(platform::os_error_text(error));
  }
  return {};
}

// The answer after the bytes are in place; when the file cannot be looked at any more, the
// save still happened and is answered from what was written.
FileStat saved_stat(const std::string& path, std::uint64_t size, FileOps& ops) {
  auto s = stat_file(path, ops);
  if (s) return std::move(s).value();
  FileStat f;
  f.path = path;
  f.name = platform::file_name(path);
  f.size = size;
  f.modified_ms = now_ms();
  return f;
}

// Answers 0 or an errno value. After a short write the offset and the data advance together, so
// the next piece continues exactly where the last one stopped.
int pwrite_all(FileOps& ops, int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    std::size_t written = 0;
    int error = ops.pwrite(fd, data.data(), std::min<std::size_t>(data.size(), 8u << 20), offset, written);
    if (error == EINTR) continue;
    if (error) return error;
    if (written == 0) return EIO;
    data.remove_prefix(written);
    offset += static_cast<off_t>(written);
  }
  return 0;
}

// Reads until a read brings nothing instead of relying on a size asked for beforehand. `out` is
// complete only when the answer is 0.
int read_all(FileOps& ops, int fd, std::string& out) {
  out.clear();
  std::size_t used = 0;
  for (;;) {
    if (out.size() - used < 65536) out.resize(std::max<std::size_t>(out.size() * 2, used + 65536));
    std::size_t got = 0;
    int error = ops.pread(fd, out.data() + used, out.size() - used, static_cast<off_t>(used), got);
    if (error == EINTR) continue;
    if (error) return error;
    if (got == 0) break;
    used += got;
  }
  out.resize(used);
  return 0;
}

// Writes `bytes` over the whole file open as fd: from offset 0, cut to length, flushed.
int overwrite(FileOps& ops, int fd, std::string_view a, std::string_view b) {
  // The cut comes after both writes and removes what a longer old text leaves behind: a 3-byte
  // mark and 4 bytes of text over 10 old bytes fill 0 to 6, and the file is then cut to 7.
  if (int e = pwrite_all(ops, fd, a, 0)) return e;
  if (int e = pwrite_all(ops, fd, b, static_cast<off_t>(a.size()))) return e;
  if (int e = ops.ftruncate(fd, static_cast<off_t>(a.size() + b.size()))) return e;
  return ops.fsync(fd);
}

// Keeps a copy of content that could not be put back; answers where it went.
Result<std::string> keep_recovery_copy(FileOps& ops, const std::filesystem::path& folder, const std::string& target,
                                       const std::string& content) {
  std::string dir = folder.string();
  if (auto s = create_folders(ops, dir); !s) return make_error(s.message());
  std::string name = platform::file_name(target);
  if (name.empty()) name = "file";
  // The time sets copies of one file apart; if two names still meet, O_EXCL makes the open fail
  // and the earlier copy survives.
  std::string path = dir + "/" + name + "." + std::to_string(now_ms());
  int fd = -1;
  if (int e = ops.open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, fd))
    return make_error(platform::os_error_text(e));
  int e = overwrite(ops, fd, content, {});
  int c = ops.close(fd);
  if (e || c) {
    ops.unlink(path);
    return make_error(platform::os_error_text(e ? e : c));
  }
  return path;
}

// The save when no temporary file can be made beside an existing target (a folder the user
// may not write, holding a file the user may). The target keeps its old bytes on any failure:
// they are read first and written back when the new ones do not go through.
Result<FileStat> write_in_place(FileOps& ops, const std::string& path, const std::string& target,
                                const Encoded& bytes, const std::string& temp_error, const SaveEnvironment& env) {
  auto fail = [&](const std::string& error) {
    return make_error("cannot save " + path + " (" + temp_error + "; in place: " + error + ")");
  };
  struct stat st {};
  if (int e = ops.stat(target, st)) return fail(platform::os_error_text(e));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (int e = ops.access_writable(target)) return fail(platform::os_error_text(e));
  int fd = -1;
  // Opened without O_TRUNC, because the old content must be in memory before any of it changes.
  // Read and write access together let one descriptor serve both steps.
  if (int e = ops.open(target, O_RDWR | O_CLOEXEC, 0, fd)) return fail(platform::os_error_text(e));
  std::string original;
  if (int e = read_all(ops, fd, original)) {
    ops.close(fd);
    return fail(platform::os_error_text(e));
  }
  int error = overwrite(ops, fd, bytes.mark, bytes.body());
  int closed = ops.close(fd);
  if (!error && !closed) return saved_stat(path, bytes.size(), ops);
  std::string why = platform::os_error_text(error ? error : closed);

  // The first descriptor is closed by now, so putting the old bytes back needs another. `restored`
  // holds an errno value: 0 means the old content is in place again.
  int restored = ops.open(target, O_WRONLY | O_CLOEXEC, 0, fd);
  if (!restored) {
    restored = overwrite(ops, fd, original, {});
    int c = ops.close(fd);
    if (!restored) restored = c;
  }
  if (!restored) return fail(why);
  std::filesystem::path folder = env.recovery_folder;
  if (folder.empty()) folder = platform::folders_from_environment().local / "recovery";
  // `original` may now be the last complete copy of the old content, so it goes into a file that
  // the error names.
  auto copy = keep_recovery_copy(ops, folder, target, original);
  if (copy) return fail(why + "; the previous content could not be put back and was kept in " + copy.value());
  return fail(why + "; the previous content could not be put back or kept: " + copy.message());
}

}  // namespace

Status read_record(const Json& json, WriteOptions& options) {
  if (auto s = rpc::read_member(json, "encoding", options.encoding); !s) return s;
  return rpc::read_member(json, "bom", options.bom);
}

Result<std::string> encode_text(std::string_view text, Encoding e, bool bom) {
  auto encoded = encode_for_save(text, e, bom);
  if (!encoded) return make_error(encoded.message());
  std::string out;
  out.reserve(encoded->size());
  out.append(encoded->mark);
  out.append(encoded->body());
  return out;
}

Result<FileStat> write_text_atomic(const std::string& path, std::string_view content, const WriteOptions& options,
                                   const SaveEnvironment& env) {
  FileOps& ops = env.ops ? *env.ops : platform::system_file_ops();
  Encoding e = Encoding::Utf8;
  if (options.encoding) e = text::encoding::lookup_label(*options.encoding).value_or(Encoding::Utf8);
  // Encoding comes before any disk call, so text that cannot be encoded leaves files and folders
  // as they were.
  auto encoded = encode_for_save(content, e, options.bom.value_or(false));
  if (!encoded) return make_error(encoded.message());

  auto found = platform::find_save_target(path, ops);
  if (!found) return make_error("cannot save " + found.message());
  std::string target = std::move(found).value();
  switch (platform::replace_target_kind(ops, target)) {
    case platform::TargetKind::Special: return make_error(path + ": not a regular file");
    case platform::TargetKind::Folder: return make_error("cannot save " + path + ": " + platform::os_error_text(EISDIR));
    case platform::TargetKind::Missing:
    case platform::TargetKind::Regular: break;
  }
  // Taken from the target and not from `path`, as the two may differ and a rename works only
  // within one file system.
  std::string folder = folder_of(target);
  struct stat st {};
  if (ops.stat(folder, st) != 0) {
    if (auto s = create_folders(ops, folder); !s) return make_error("cannot save " + path + ": " + s.message());
  }

  auto temp = platform::TempFile::create(ops, folder);
  if (!temp) {
    // Writing in place needs a file that is already there; without one, the temporary file's error
    // is the answer.
    if (ops.stat(target, st) != 0) return make_error("cannot create temp file in " + folder + ": " + temp.message());
    return write_in_place(ops, path, target, *encoded, temp.message(), env);
  }
  if (auto s = temp->write_all(encoded->mark); !s) return make_error(s.message());
  if (auto s = temp->write_all(encoded->body()); !s) return make_error(s.message());
  // Flushed before the replacement: otherwise a power cut could leave the target's name on a file
  // whose bytes never reached the disk.
  if (auto s = temp->sync(); !s) return make_error(s.message());
  if (auto s = platform::replace_file_atomically(*temp, target, env.mode_for_new); !s) return make_error("cannot save " + path + ": " + s.message());
  return saved_stat(path, encoded->size(), ops);
}

}  // namespace ombrix::files
