/*
 * Keeps the undo of the last replace on disk in two forms: a journal that grows by a line per file
 * while the replace runs, and one JSON record that takes its place at the end. Readers look for a
 * fresh record first and rebuild the same text from the journal otherwise, so the journal is
 * unlinked only once the record is written. Both age by their modification time, and when neither
 * is fresh the cleanup removes the folder with its backups.
 */
#include "replace/undo_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <system_error>

#include "common/json.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "replace/read_bytes.h"
#include "text/utf8.h"

namespace ombrix::replace {
namespace {

constexpr std::chrono::nanoseconds kRecordLifetime = std::chrono::hours(24 * 7);
constexpr const char* kRecordName = "record.json";
constexpr const char* kJournalName = "record.journal";

// write may take only part of the bytes, so each round goes on from done: with 4 of 10 bytes
// taken, the next call offers the 6 from offset 4. A call interrupted by a signal is repeated; any
// other error returns false and leaves the bytes already written in the file.
bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool fresh_file(const std::filesystem::path& file, std::chrono::system_clock::time_point now) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  using std::chrono::nanoseconds;
  // Both times become nanoseconds since the Unix epoch, so the file's sub-second part counts in
  // the comparison.
  const nanoseconds written = std::chrono::seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
  const nanoseconds current = std::chrono::duration_cast<nanoseconds>(now.time_since_epoch());
  if (written > current) return false;  // a record from the future counts as stale
  return current - written < kRecordLifetime;
}

Json entry_json(const UndoEntry& e) { return Json{{"path", e.path}, {"backup", e.backup}, {"digest", e.digest}}; }

}  // namespace

std::optional<std::string> record_of_journal(const std::string& journal) {
  std::istringstream lines(journal);
  std::string line;
  // getline sets eof when the text ends before a newline, so eof marks a cut line: a summary
  // without its newline is refused even if it would parse.
  if (!std::getline(lines, line) || lines.eof()) return std::nullopt;
  // With exceptions turned off, text that does not parse gives a discarded value, which is neither
  // a string nor an object, so the type checks here and in the loop catch it.
  Json summary = Json::parse(line, nullptr, false);
  if (!summary.is_string()) return std::nullopt;
  std::vector<UndoEntry> entries;
  while (std::getline(lines, line) && !lines.eof()) {
    Json e = Json::parse(line, nullptr, false);
    // The null default makes a missing key fail the same is_string test as a key of the wrong
    // type.
    if (!e.is_object() || !e.value("path", Json()).is_string() || !e.value("backup", Json()).is_string() ||
        !e.value("digest", Json()).is_string())
      break;
    entries.push_back({e["path"].get<std::string>(), e["backup"].get<std::string>(), e["digest"].get<std::string>()});
  }
  if (entries.empty()) return std::nullopt;
  return undo_record_text(entries, summary.get<std::string>());
}

std::string undo_record_text(const std::vector<UndoEntry>& entries, const std::string& summary) {
  Json list = Json::array();
  for (const auto& e : entries) list.push_back(entry_json(e));
  // The replace handler writes U+FFFD for bytes that are not UTF-8, where the default one would
  // throw.
  return Json{{"entries", std::move(list)}, {"summary", summary}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

UndoJournal::UndoJournal(const std::filesystem::path& dir, const std::string& summary) : dir_(dir), summary_(summary) {
  const std::string path = (dir_ / kJournalName).string();
  // O_TRUNC drops the lines of an earlier journal, O_APPEND puts each write at the end, and
  // O_NOFOLLOW makes the open fail when the name is a symbolic link.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) return;
  if (!write_all(fd_, Json(summary).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n")) {
    ::close(fd_);
    // With fd_ at -1, add and finish do nothing, so the caller need not ask whether the journal
    // was started.
    fd_ = -1;
    ::unlink(path.c_str());
  }
}

UndoJournal::~UndoJournal() {
  if (fd_ >= 0) ::close(fd_);
}

void UndoJournal::add(const UndoEntry& entry) {
  // One write per line: a kill leaves whole lines and at most one cut last line.
  std::string line = entry_json(entry).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  // The lock also guards fd_: an add that comes after finish finds -1 and writes nothing, instead
  // of using a closed descriptor number.
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) write_all(fd_, line);
}

void UndoJournal::finish(const std::vector<UndoEntry>& rewritten) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (!rewritten.empty()) {
    platform::ReplaceOptions options;
    options.sync_folder = false;
    options.mode_for_new = 0644;
    // Until the record is in place the journal still answers for the run.
    if (!platform::write_file_atomically((dir_ / kRecordName).string(), undo_record_text(rewritten, summary_), options))
      return;
  }
  ::unlink((dir_ / kJournalName).c_str());
}

std::optional<std::filesystem::path> replace_undo_dir(const platform::Folders& folders) {
  if (folders.local.empty()) return std::nullopt;
  return folders.replace_undo();
}

bool replace_undo_record_fresh(const std::filesystem::path& dir, std::chrono::system_clock::time_point now) {
  // Either file is enough, since a replace that was cut off leaves its journal without a new
  // record, and its backups must survive the cleanup.
  return fresh_file(dir / kRecordName, now) || fresh_file(dir / kJournalName, now);
}

bool replace_undo_record_fresh(const platform::Folders& folders) {
  auto dir = replace_undo_dir(folders);
  return dir && replace_undo_record_fresh(*dir);
}

void remove_stale_replace_undo(const platform::Folders& folders) {
  auto dir = replace_undo_dir(folders);
  if (!dir || replace_undo_record_fresh(*dir)) return;
  std::error_code ignored;
  std::filesystem::remove_all(*dir, ignored);
}

std::optional<std::string> replace_undo_record(const platform::Folders& folders) {
  auto dir = replace_undo_dir(folders);
  if (!dir) return std::nullopt;
  const auto now = std::chrono::system_clock::now();
  if (fresh_file(*dir / kRecordName, now)) {
    auto text = read_bytes(platform::system_file_ops(), (*dir / kRecordName).string());
    // A fresh record that cannot be read ends the search here; the journal is not tried in its
    // place.
    if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
  }
  if (!fresh_file(*dir / kJournalName, now)) return std::nullopt;
  auto journal = read_bytes(platform::system_file_ops(), (*dir / kJournalName).string());
  if (!journal || !text::is_valid_utf8(*journal)) return std::nullopt;
  return record_of_journal(*journal);
}

Status replace_undo_record_set(const platform::Folders& folders, const std::optional<std::string>& record) {
  auto dir = replace_undo_dir(folders);
  if (!dir) return {};
  if (!record) {
    std::error_code ignored;
    std::filesystem::remove_all(*dir, ignored);
    return {};
  }
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  if (error) return make_error(platform::os_error_text(error.value()));
  const std::string path = (*dir / kRecordName).string();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return make_error(platform::os_error_text(errno));
  std::size_t done = 0;
  while (done < record->size()) {
    ssize_t n = ::write(fd, record->data() + done, record->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return make_error(platform::os_error_text(e));
    }
    done += static_cast<std::size_t>(n);
  }
  // close can still report a failed write, so the journal goes only after it succeeds.
  if (::close(fd) != 0) return make_error(platform::os_error_text(errno));
  // The interface's record now speaks for the last replace.
  ::unlink((*dir / kJournalName).c_str());
  return {};
}

}  // namespace ombrix::replace
