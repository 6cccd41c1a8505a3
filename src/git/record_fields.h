// Fields of git's formatted records (`--format=` with %x1e before each record and %x00
// between its fields) as the history, graph, stash and commit readers take them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "git/pieces.h"

namespace ombrix::git {

inline constexpr std::string_view kRecordSeparator = "\x1e";
inline constexpr std::string_view kFieldSeparator{"\0", 1};

// Calls `each` with every record of `text`: the pieces between 0x1E bytes, the text before
// the first and after the last included (the formats put 0x1E first, so the leading piece is
// empty and no record reader takes it).
template <class Each>
void for_each_record(std::string_view text, Each&& each) {
  for_each_piece(text, kRecordSeparator, each);
}

// The first N fields of a record: the first N-1 each end at a NUL, the last is all that
// follows (NULs and all: a message, or a tail a reader cuts further). None when the record
// holds fewer than N-1 NULs: the empty text before the first record, or one cut short.
template <std::size_t N>
std::optional<std::array<std::string_view, N>> record_fields(std::string_view record) {
  static_assert(N > 0);
  std::array<std::string_view, N> fields;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    const std::size_t nul = record.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    fields[i] = record.substr(0, nul);
    record.remove_prefix(nul + 1);
  }
  fields[N - 1] = record;
  return fields;
}

// Every field of a record cut at NUL, the piece after the last NUL included (so an empty
// record is one empty field), into `fields` (emptied first, so that one vector serves a whole
// log). They borrow from `record`.
inline void all_record_fields(std::string_view record, std::vector<std::string_view>& fields) {
  fields.clear();
  for_each_piece(record, kFieldSeparator, [&](std::string_view f) { fields.push_back(f); });
}

// A field up to the NUL that "-z" writes after each commit, when it is the last one read.
inline std::string_view before_nul(std::string_view field) { return field.substr(0, field.find('\0')); }

// A Unix time field (%at, %ct): a signed decimal with an optional leading "+" or "-". An
// empty field, a lone sign, any other character or a value past 64 bits reads as 0, so one
// odd commit never hides the others.
inline std::int64_t parse_time_field(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  // Accumulated as a negative number: its range holds the most negative value too.
  std::int64_t v = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    int digit = c - '0';
    if (v < (kMin + digit) / 10) return 0;
    v = v * 10 - digit;
  }
  if (!negative) {
    if (v == kMin) return 0;
    return -v;
  }
  return v;
}

// A subject as git wrote it, without the line ends that may trail it.
inline std::string_view without_trailing_line_ends(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// A record without the line ends before it: for-each-ref ends each of its lines with one.
inline std::string_view without_leading_line_ends(std::string_view s) {
  while (!s.empty() && (s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  return s;
}

}  // namespace ombrix::git
