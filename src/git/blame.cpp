/*
 * Blames one file by running git and turning its porcelain output into a commit table plus one
 * table index per line. git_blame first settles the cases that have no answer, then, when editor
 * text is given, has blame_input_bytes rebuild the bytes the file would have on disk and feeds
 * them to git on standard input. The output goes through parse_blame_porcelain, which walks it
 * once with a two-state reader. The commit table only grows during that walk, so an index stored
 * for a line stays valid.
 */
#include "git/blame.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <type_traits>
#include <unordered_map>

#include "files/save.h"
#include "git/discovery.h"
#include "git/repo_path.h"
#include "git/runner.h"
#include "git/staging.h"
#include "text/encoding/decoder.h"
#include "text/encoding/encoding.h"
#include "text/encoding/sniff.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

namespace enc = text::encoding;

// Up to `limit` bytes from the start of the file; empty when it cannot be read.
std::string read_head(const std::string& path, std::size_t limit) {
  int fd;
  // O_NONBLOCK keeps the open from waiting when the path is a FIFO with no writer, and O_NOCTTY
  // keeps a terminal device from becoming the controlling one. An open interrupted by a signal is
  // tried again.
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};
  std::string head(limit, '\0');
  std::size_t got = 0;
  // One read may return less than asked for, so the loop runs until the limit, the end of the file
  // or an error. An error midway keeps the bytes read so far.
  while (got < limit) {
    ssize_t r = ::read(fd, head.data() + got, limit - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  head.resize(got);
  return head;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool is_hex_id(std::string_view s) {
  if (s.size() != 40 && s.size() != 64) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// A decimal number with an optional sign ("-" only when signed); none when it is not one
// or does not fit.
template <class T>
std::optional<T> parse_number(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || (std::is_signed_v<T> && s.front() == '-'))) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Refuses an empty number, a second sign as in "+-5", and "-5" for an unsigned type, whose minus
  // was not removed above. Without this, from_chars would accept the inner minus of "+-5" for a
  // signed type.
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  // Parsed with its sign, so that the most negative value still fits.
  std::string_view digits = s;
  std::string signed_text;
  // For a 64-bit type, 9223372036854775808 alone overflows, while "-9223372036854775808" fits.
  if (negative) {
    signed_text = "-" + std::string(s);
    digits = signed_text;
  }
  T value{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end check refuses trailing text, so "12x" gives no number instead of 12.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string valid_text(std::string_view bytes) {
  if (text::is_valid_utf8(bytes)) return std::string(bytes);
  return text::to_valid_utf8(bytes);
}

}  // namespace

// The head of the file on disk supplies what the editor's text no longer shows: the byte-order
// mark and, when `eol` is null, the line breaks. If the file cannot be read, the head is empty and
// the text is encoded on that basis. Fails only when the encoder does.
Result<std::string> blame_input_bytes(const std::string& path, std::string_view contents,
                                      const std::optional<std::string>& encoding, const std::optional<std::string>& eol) {
  enc::Encoding target = enc::Encoding::Utf8;
  if (encoding) target = enc::lookup_label(*encoding).value_or(enc::Encoding::Utf8);
  const std::string head = read_head(path, kBlameHeadBytes);
  const auto* head_bytes = reinterpret_cast<const std::uint8_t*>(head.data());
  const auto mark = enc::detect_bom(head_bytes, head.size());

  enum class Breaks { AsGiven, Crlf, Cr } breaks = Breaks::AsGiven;
  // A given value other than "crlf" or "cr", "LF" included, leaves the breaks as they are and also
  // turns off the look at the disk.
  if (eol) {
    if (equals_ignoring_case(*eol, "crlf"))
      breaks = Breaks::Crlf;
    else if (equals_ignoring_case(*eol, "cr"))
      breaks = Breaks::Cr;
  } else {
    auto detected = enc::detect_encoding(head_bytes, head.size(), enc::encoding_name(target));
    std::size_t skip = std::min(detected.bom_length, head.size());
    // The search runs on decoded text because in UTF-16 a CR LF pair is not two adjacent bytes:
    // little-endian it is 0D 00 0A 00. One CR LF anywhere in the head is enough to choose CR LF
    // for the whole text.
    std::string decoded = enc::decode(detected.encoding, std::string_view(head).substr(skip)).text;
    if (decoded.find("\r\n") != std::string::npos) breaks = Breaks::Crlf;
  }

  std::string converted;
  std::string_view text = contents;
  // Text that already holds a CR is passed on untouched; converting it would turn an existing
  // "\r\n" into "\r\r\n".
  if (breaks != Breaks::AsGiven && contents.find('\r') == std::string_view::npos) {
    const std::string_view line_break = breaks == Breaks::Crlf ? "\r\n" : "\r";
    // A guess that leaves room for one added byte per 16: 1600 bytes reserve 1716. Shorter lines
    // only cost a reallocation.
    converted.reserve(contents.size() + contents.size() / 16 + 16);
    std::size_t start = 0;
    for (std::size_t lf; (lf = contents.find('\n', start)) != std::string_view::npos; start = lf + 1) {
      converted.append(contents.substr(start, lf - start));
      converted.append(line_break);
    }
    // What follows the last LF, empty when the text ends in one, gets no break, so no final line
    // end is invented.
    converted.append(contents.substr(start));
    text = converted;
  }
  // A mark counts only when it belongs to the encoding being written; one of another encoding is
  // not carried over.
  return files::encode_text(text, target, mark && mark->encoding == target);
}

// Outside an entry the reader looks for a header "id original final [count]"; inside one it takes
// "key value" lines until the TAB line that carries the source text. For "<id> 3 5 2" the final
// line is 5, so lines[4] gets the index of that commit.
BlameResult parse_blame_porcelain(std::string_view output) {
  BlameResult result;
  // The keys are views into `output`, not into the commits, so growth of the commit vector cannot
  // leave them dangling.
  std::unordered_map<std::string_view, std::uint32_t> index_of;
  // A well-formed output has two lines or more per blamed line, so no line number it gives
  // can pass its own line count: a larger one is not used (it would only claim memory).
  const std::uint64_t max_line = static_cast<std::uint64_t>(std::count(output.begin(), output.end(), '\n')) + 1;
  std::uint32_t current = 0;
  bool in_entry = false;
  std::size_t pos = 0;
  while (pos < output.size()) {
    std::size_t lf = output.find('\n', pos);
    std::size_t end = lf == std::string_view::npos ? output.size() : lf;
    std::string_view line = output.substr(pos, end - pos);
    pos = end + 1;

    if (!in_entry) {
      std::size_t first = line.find(' ');
      if (first == std::string_view::npos) continue;
      std::size_t second = line.find(' ', first + 1);
      if (second == std::string_view::npos) continue;
      std::string_view sha = line.substr(0, first);
      if (!is_hex_id(sha)) continue;
      std::size_t third_end = line.find(' ', second + 1);
      // The count appears only on the first header of a group, so the final line number ends at a
      // third space or at the end of the line.
      std::string_view final_line =
          line.substr(second + 1, third_end == std::string_view::npos ? std::string_view::npos : third_end - second - 1);
      auto found = index_of.find(sha);
      if (found == index_of.end()) {
        BlameCommit commit;
        commit.sha = std::string(sha);
        commit.short_sha = commit.sha.substr(0, 7);
        commit.uncommitted = std::all_of(sha.begin(), sha.end(), [](char c) { return c == '0'; });
        // git prints the author and summary only at a commit's first appearance; later entries
        // with the same id must find this record again by its index.
        current = static_cast<std::uint32_t>(result.commits.size());
        result.commits.push_back(std::move(commit));
        index_of.emplace(sha, current);
      } else {
        current = found->second;
      }
      auto n = parse_number<std::uint64_t>(final_line);
      if (n && *n >= 1 && *n <= max_line) {
        // Lines skipped over get index 0, which is a valid index because a commit is stored by
        // now.
        if (result.lines.size() < *n) result.lines.resize(static_cast<std::size_t>(*n), 0);
        result.lines[static_cast<std::size_t>(*n - 1)] = current;
      }
      // Set even when the line number was unusable, so that the keys of this entry are still read
      // and its TAB line still closes it.
      in_entry = true;
      continue;
    }

    if (!line.empty() && line.front() == '\t') {
      in_entry = false;
      continue;
    }
    std::size_t space = line.find(' ');
    std::string_view key = line.substr(0, space);
    std::string_view value = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // `current` is in range because an entry opens only after its commit was stored or found.
    BlameCommit& commit = result.commits[current];
    if (key == "author") {
      commit.author = valid_text(value);
    } else if (key == "author-mail") {
      while (!value.empty() && value.front() == '<') value.remove_prefix(1);
      while (!value.empty() && value.back() == '>') value.remove_suffix(1);
      commit.email = valid_text(value);
    } else if (key == "author-time") {
      commit.time = parse_number<std::int64_t>(value).value_or(0);
    } else if (key == "summary") {
      commit.summary = valid_text(value);
    }
  }
  return result;
}

Result<std::optional<BlameResult>> git_blame(const std::string& path, const std::optional<std::string>& contents,
                                             const std::optional<std::string>& encoding,
                                             const std::optional<std::string>& eol) {
  using Answer = std::optional<BlameResult>;
  // The checks run from the repository inward: root, a first commit, the index, then HEAD. An
  // empty answer means blame does not apply, while errors from finding the root, the relative path
  // or the index listing are passed on.
  auto found = find_repo_root(path);
  if (!found) return found.error();
  if (!*found) return Answer();
  const std::string& root = **found;
  auto rel = repo_relative_path(root, path);
  if (!rel) return rel.error();
  if (!run_git(root, true, {"rev-parse", "--verify", "-q", "HEAD"})) return Answer();
  auto tracked = ls_files_batched(root, {"--cached"}, {*rel});
  if (!tracked) return tracked.error();
  if (tracked->empty()) return Answer();
  // git blames a staged file that HEAD lacks as all "not committed yet"; the editor shows
  // nothing for such a file.
  if (!run_git(root, true, {"cat-file", "-e", "HEAD:" + *rel})) return Answer();

  std::optional<std::string> input;
  if (contents) {
    // Encoding comes before the blame run, so a character the encoding cannot hold is reported
    // without starting it.
    auto bytes = blame_input_bytes(path, *contents, encoding, eol);
    if (!bytes) return bytes.error();
    input = std::move(*bytes);
  }
  std::vector<std::string> args = {"blame", "--porcelain"};
  if (contents) {
    args.push_back("--contents");
    args.push_back("-");
  }
  // Ends the options, so a file name that begins with "-" is taken as a path.
  args.push_back("--");
  args.push_back(*rel);
  auto out = run_git(root, true, args, std::move(input));
  if (!out) {
    // git can still find no such path despite the checks above; that too is an empty answer, not
    // an error.
    if (out.message().find("no such path") != std::string::npos) return Answer();
    return out.error();
  }
  return Answer(parse_blame_porcelain(*out));
}

}  // namespace ombrix::git
