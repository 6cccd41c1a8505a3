#include "explorer/list_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <cstring>
#include <thread>

#include "common/json_writer.h"
#include "platform/paths.h"
#include "text/utf8.h"

namespace ombrix::explorer {
namespace {

// Below this many entries one thread reads them all: starting threads costs more.
constexpr std::size_t kEntriesPerThread = 4096;
constexpr unsigned kMaxThreads = 8;
// One read of folder records: some thousands of entries.
constexpr std::size_t kBatchBytes = 256 * 1024;
constexpr std::size_t kSmallestRecord = 24;  // a record of a one-letter name

bool is_dot_or_dotdot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Whether the folder at `name` below `dirfd` yields no entry; false when it cannot be opened.
bool folder_is_empty(int dirfd, const char* name) {
  int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  bool empty = true;
  while (true) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) empty = false;  // an error still means "not empty"
      break;
    }
    if (is_dot_or_dotdot(e->d_name)) continue;
    empty = false;
    break;
  }
  ::closedir(d);
  return empty;
}

std::uint64_t unix_ms(const struct statx_timestamp& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// One buffer of folder records as the kernel wrote it, and its entries; the stat pass fills
// the entries in place while later buffers are still being read.
struct Batch {
  std::unique_ptr<char[]> bytes;
  std::vector<const char*> names;  // into `bytes`, NUL-terminated
  std::vector<DirListing::Entry> entries;
  std::vector<bool> folders;  // what the folder record says: a folder (not a link to one)
};

struct Task {
  Batch* batch;
  std::size_t from, to;
};

// Type, size, time and emptiness of a batch's entries [from, to).
void describe(int dirfd, const Task& task) {
  for (std::size_t i = task.from; i < task.to; ++i) {
    auto& e = task.batch->entries[i];
    const char* name = task.batch->names[i];
    struct statx sx {};
    // Only what the answer carries; a network file system need not fetch fresh attributes.
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0) {
      e.gone = true;
      continue;
    }
    e.is_dir = S_ISDIR(sx.stx_mode);
    e.size = sx.stx_size;
    e.modified_ms = unix_ms(sx.stx_mtime);
    e.empty = e.is_dir && folder_is_empty(dirfd, name);
  }
}

// The stat work of one listing: the reading thread queues tasks as batches arrive; helper
// threads join in once the folder proves large, and the reader drains what is left.
class StatQueue {
 public:
  explicit StatQueue(int dirfd) : dirfd_(dirfd) {}
  ~StatQueue() { finish(); }

  void add(Batch* batch) {
    for (std::size_t from = 0; from < batch->entries.size(); from += kTaskEntries) {
      std::lock_guard<std::mutex> guard(mutex_);
      tasks_.push_back(Task{batch, from, std::min(batch->entries.size(), from + kTaskEntries)});
    }
    queued_ += batch->entries.size();
    ready_.notify_all();
    if (helpers_.empty() && queued_ >= kEntriesPerThread) {
      unsigned n = std::min(kMaxThreads, std::max(2u, std::thread::hardware_concurrency())) - 1;
      for (unsigned i = 0; i < n; ++i) helpers_.emplace_back([this] {
        // A descriptor of its own: every lookup relative to a shared one counts on the same
        // open file, which the threads would pass between their caches entry by entry.
        int own = ::openat(dirfd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        work(true, own >= 0 ? own : dirfd_);
        if (own >= 0) ::close(own);
      });
    }
  }

  // No more batches: the caller helps until every task is done.
  void finish() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      reading_done_ = true;
    }
    ready_.notify_all();
    work(false, dirfd_);
    for (auto& h : helpers_) h.join();
    helpers_.clear();
  }

 private:
  static constexpr std::size_t kTaskEntries = 512;

  void work(bool wait, int dirfd) {
    while (true) {
      Task task{};
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wait) ready_.wait(lock, [&] { return !tasks_.empty() || reading_done_; });
        if (tasks_.empty()) return;
        task = tasks_.front();
        tasks_.pop_front();
      }
      describe(dirfd, task);
    }
  }

  int dirfd_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
  bool reading_done_ = false;
  std::size_t queued_ = 0;
  std::vector<std::thread> helpers_;
};

locale_t utf8_locale() {
  // C.UTF-8 carries the full Unicode case tables; the program's own locale may not.
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return utf8;
}

char32_t lower(char32_t cp, locale_t loc) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  return loc ? static_cast<char32_t>(::towlower_l(static_cast<wint_t>(cp), loc)) : cp;
}

// Appends the lower-case form of a valid UTF-8 name.
void append_lower(std::string& out, std::string_view name, locale_t loc) {
  // The ASCII run most names are whole is copied at once and lowered in place.
  std::size_t pos = 0;
  while (pos < name.size() && static_cast<unsigned char>(name[pos]) < 0x80) ++pos;
  const std::size_t at = out.size();
  out.append(name.data(), pos);
  for (char* p = out.data() + at; p != out.data() + out.size(); ++p)
    if (static_cast<unsigned char>(*p - 'A') < 26) *p = static_cast<char>(*p + 32);
  while (pos < name.size()) {
    auto c = static_cast<unsigned char>(name[pos]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(lower(c, loc)));
      ++pos;
      continue;
    }
    text::append_utf8(out, lower(text::next_code_point(name, pos), loc));
  }
}

}  // namespace

std::string DirListing::path(const Entry& e) const {
  std::string out = platform::path_to_wire(folder);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name(e));
  return out;
}

namespace {

// One entry's sort key: its lower-case name in the key buffer of its part, and the first 16
// key bytes read big-endian, which decide most comparisons without touching the buffer.
struct SortKey {
  std::uint64_t head[2];
  std::uint32_t at, size, index;
  std::uint8_t part;
  bool is_dir;
};

// How many threads a job over `count` items is worth.
std::size_t parts_for(std::size_t count) {
  return std::min<std::size_t>({count / kEntriesPerThread + 1, kMaxThreads,
                                std::max(1u, std::thread::hardware_concurrency())});
}

// Runs job(part) for every part in [0, parts), side by side; part 0 on the calling thread.
template <class Job>
void in_parallel(std::size_t parts, const Job& job) {
  std::vector<std::thread> threads;
  for (std::size_t p = 1; p < parts; ++p) threads.emplace_back([&job, p] { job(p); });
  job(0);
  for (auto& t : threads) t.join();
}

}  // namespace

namespace {

// The entries' places in sorted order: entry order[k] comes k-th.
std::vector<std::uint32_t> sorted_order(const DirListing& listing) {
  locale_t loc = utf8_locale();
  // UTF-8 byte order is code-point order, and a key that is a prefix of another sorts first,
  // as string_view compares. The entry's place in the folder's order breaks ties, which keeps
  // the sort stable and makes the order total, so that parts sorted apart merge to the very
  // order of one sort. A large folder builds and sorts its keys in parts side by side.
  const std::size_t count = listing.entries.size();
  const std::size_t parts = parts_for(count);
  const std::size_t step = (count + parts - 1) / parts;
  std::vector<std::string> keys(parts);
  std::vector<SortKey> order(count);
  auto less = [&](const SortKey& a, const SortKey& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    std::string_view ka(keys[a.part].data() + a.at, a.size), kb(keys[b.part].data() + b.at, b.size);
    if (ka != kb) return ka < kb;
    return a.index < b.index;
  };
  in_parallel(parts, [&](std::size_t p) {
    const std::size_t from = std::min(count, p * step), to = std::min(count, from + step);
    std::string& buffer = keys[p];
    buffer.reserve((to - from) * 16);
    for (std::size_t i = from; i < to; ++i) {
      std::size_t at = buffer.size();
      append_lower(buffer, listing.name(listing.entries[i]), loc);
      SortKey& k = order[i];
      k.at = static_cast<std::uint32_t>(at);
      k.size = static_cast<std::uint32_t>(buffer.size() - at);
      k.index = static_cast<std::uint32_t>(i);
      k.part = static_cast<std::uint8_t>(p);
      k.is_dir = listing.entries[i].is_dir;
      unsigned char head[16] = {};
      std::memcpy(head, buffer.data() + at, std::min<std::size_t>(k.size, sizeof head));
      for (int w = 0; w < 2; ++w) {
        std::uint64_t v;
        std::memcpy(&v, head + 8 * w, 8);
        // Read big-endian: the first byte decides.
        k.head[w] = std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
      }
    }
    std::sort(order.begin() + from, order.begin() + to, less);
  });
  // Neighbouring sorted runs merged pairwise, the merges of one round side by side.
  for (std::size_t width = step; width < count; width *= 2) {
    const std::size_t merges = (count + 2 * width - 1) / (2 * width);
    in_parallel(merges, [&](std::size_t m) {
      const std::size_t from = m * 2 * width, mid = std::min(count, from + width), to = std::min(count, from + 2 * width);
      if (mid < to) std::inplace_merge(order.begin() + from, order.begin() + mid, order.begin() + to, less);
    });
  }
  std::vector<std::uint32_t> places(count);
  for (std::size_t i = 0; i < count; ++i) places[i] = order[i].index;
  return places;
}

}  // namespace

void sort_dir_entries(DirListing& listing) {
  std::vector<std::uint32_t> order = sorted_order(listing);
  std::vector<DirListing::Entry> sorted;
  sorted.reserve(order.size());
  for (std::uint32_t i : order) sorted.push_back(listing.entries[i]);
  listing.entries = std::move(sorted);
}

Result<DirListing> list_dir(const std::string& path, bool show_hidden) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return make_error(path + ": " + platform::os_error_text(errno));
  std::vector<std::unique_ptr<Batch>> batches;
  // Where each entry of the listing came from: its batch and its place there.
  struct Origin {
    std::uint32_t batch, index;
  };
  std::vector<Origin> origins;
  DirListing listing;
  listing.folder = path;
  std::vector<std::uint32_t> order;
  bool typed = true;  // every record said whether it is a folder
  {
    StatQueue stats(fd);
    while (true) {
      auto batch = std::make_unique<Batch>();
      batch->bytes = std::make_unique_for_overwrite<char[]>(kBatchBytes);
      // Room for as many of the smallest records as the buffer holds: no regrowth.
      batch->names.reserve(kBatchBytes / kSmallestRecord);
      batch->entries.reserve(kBatchBytes / kSmallestRecord);
      ssize_t got = ::getdents64(fd, batch->bytes.get(), kBatchBytes);
      if (got < 0 && batches.empty() && errno != EINTR) {
        int err = errno;
        stats.finish();
        ::close(fd);
        return make_error(path + ": " + platform::os_error_text(err));
      }
      if (got <= 0) break;  // an error in the middle ends the listing with what was read
      for (ssize_t at = 0; at < got;) {
        auto* record = reinterpret_cast<const struct dirent64*>(batch->bytes.get() + at);
        at += record->d_reclen;
        const char* n = record->d_name;
        if (is_dot_or_dotdot(n)) continue;
        if (!show_hidden && n[0] == '.') continue;
        batch->names.push_back(n);
        batch->entries.emplace_back();
        batch->folders.push_back(record->d_type == DT_DIR);
        typed = typed && record->d_type != DT_UNKNOWN;
      }
      stats.add(batch.get());
      batches.push_back(std::move(batch));
    }
    // While the helpers still read sizes and times, the names are gathered and, where the
    // folder records gave every type, sorted: the order needs only names and types.
    std::size_t count = 0;
    for (const auto& b : batches) count += b->entries.size();
    listing.entries.reserve(count);
    origins.reserve(count);
    listing.names.reserve(count * 16);
    for (std::size_t bi = 0; bi < batches.size(); ++bi) {
      const Batch& b = *batches[bi];
      for (std::size_t i = 0; i < b.entries.size(); ++i) {
        DirListing::Entry e;
        std::size_t at = listing.names.size();
        platform::append_path_to_wire(listing.names, std::string_view(b.names[i], std::strlen(b.names[i])));
        e.name_at = static_cast<std::uint32_t>(at);
        e.name_size = static_cast<std::uint32_t>(listing.names.size() - at);
        e.is_dir = b.folders[i];
        listing.names.push_back('\0');
        listing.entries.push_back(e);
        // Beside the fields the helpers are filling, never the same ones.
        batches[bi]->entries[i].name_at = e.name_at;
        batches[bi]->entries[i].name_size = e.name_size;
        origins.push_back(Origin{static_cast<std::uint32_t>(bi), static_cast<std::uint32_t>(i)});
      }
    }
    if (typed) order = sorted_order(listing);
  }
  ::close(fd);

  // The described entries in that order; those that vanished are left out. A type the
  // description contradicts (the entry was replaced meanwhile) sorts again.
  if (!typed) {
    order.resize(listing.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  }
  // Written over the listing's own entries: every one read comes from its batch, where the
  // gathering put its name too.
  std::size_t kept = 0;
  bool retyped = false;
  for (std::uint32_t i : order) {
    const Origin o = origins[i];
    const Batch& b = *batches[o.batch];
    const DirListing::Entry& e = b.entries[o.index];
    if (e.gone) continue;
    retyped = retyped || e.is_dir != b.folders[o.index];
    listing.entries[kept++] = e;
  }
  listing.entries.resize(kept);
  if (!typed || retyped) sort_dir_entries(listing);
  return listing;
}

namespace {

// The answer is measured before it is written: one buffer of its exact size, which the parts
// fill side by side in place. Written part by part and then joined, its megabytes would be
// copied once more, and twice as many fresh pages faulted in.
constexpr std::string_view kNameField = "{\"name\":", kPathField = ",\"path\":", kDirField = ",\"isDir\":",
                           kSizeField = ",\"size\":", kTimeField = ",\"modifiedMs\":",
                           kEmptyField = ",\"empty\":";

std::size_t decimal_digits(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

// A name's string literal: the name itself with quotes for the plain ASCII most names are,
// else escaped into `scratch`.
std::string_view name_literal(std::string_view name, std::string& scratch, bool& plain) {
  plain = is_plain_json_ascii(name);
  if (plain) return name;
  scratch.clear();
  append_json_string(scratch, name);
  return scratch;
}

std::size_t entry_size(const DirListing& listing, const DirListing::Entry& e, std::size_t path_head,
                       std::string& scratch) {
  bool plain = false;
  std::string_view lit = name_literal(listing.name(e), scratch, plain);
  const std::size_t literal = plain ? lit.size() + 2 : lit.size();
  return kNameField.size() + literal + kPathField.size() + path_head + literal - 1 + kDirField.size() +
         (e.is_dir ? 4 : 5) + kSizeField.size() + decimal_digits(e.size) + kTimeField.size() +
         decimal_digits(e.modified_ms) + kEmptyField.size() + (e.empty ? 4 : 5) + 1;
}

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* put_bool(char* p, bool v) { return put(p, v ? std::string_view("true") : std::string_view("false")); }

char* put_uint(char* p, std::uint64_t v) { return std::to_chars(p, p + 20, v).ptr; }

// Writes entries [from, to) at `p`, each after a comma but the very first; answers the end.
char* write_entries(char* p, const DirListing& listing, std::string_view path_head, std::size_t from,
                    std::size_t to) {
  std::string scratch;
  for (std::size_t i = from; i < to; ++i) {
    const auto& e = listing.entries[i];
    bool plain = false;
    std::string_view lit = name_literal(listing.name(e), scratch, plain);
    if (i > 0) *p++ = ',';
    p = put(p, kNameField);
    if (plain) *p++ = '"';
    p = put(p, lit);
    if (plain) *p++ = '"';
    p = put(p, kPathField);
    p = put(p, path_head);
    p = put(p, plain ? lit : lit.substr(1));  // without its opening quote: the folder's literal opened it
    if (plain) *p++ = '"';
    p = put(p, kDirField);
    p = put_bool(p, e.is_dir);
    p = put(p, kSizeField);
    p = put_uint(p, e.size);
    p = put(p, kTimeField);
    p = put_uint(p, e.modified_ms);
    p = put(p, kEmptyField);
    p = put_bool(p, e.empty);
    *p++ = '}';
  }
  return p;
}

}  // namespace

std::string dir_listing_json(const DirListing& listing) {
  std::string prefix = platform::path_to_wire(listing.folder);
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  // The path literal's opening quote and folder, written once.
  std::string path_head;
  append_json_string(path_head, prefix);
  path_head.pop_back();
  const std::size_t count = listing.entries.size();
  const std::size_t parts = parts_for(count);
  const std::size_t step = (count + parts - 1) / std::max<std::size_t>(parts, 1);
  auto part_from = [&](std::size_t p) { return std::min(count, p * step); };
  // Each part's length (with the commas before its entries), then where it starts.
  std::vector<std::size_t> at(parts + 1, 0);
  in_parallel(parts, [&](std::size_t p) {
    std::string scratch;
    std::size_t size = 0;
    for (std::size_t i = part_from(p); i < part_from(p + 1); ++i)
      size += entry_size(listing, listing.entries[i], path_head.size(), scratch) + (i > 0 ? 1 : 0);
    at[p + 1] = size;
  });
  at[0] = 1;  // the opening bracket
  for (std::size_t p = 0; p < parts; ++p) at[p + 1] += at[p];
  std::string out(at[parts] + 1, ']');
  out[0] = '[';
  in_parallel(parts, [&](std::size_t p) {
    write_entries(out.data() + at[p], listing, path_head, part_from(p), part_from(p + 1));
  });
  return out;
}

}  // namespace ombrix::explorer
