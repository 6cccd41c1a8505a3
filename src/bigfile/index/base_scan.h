// Line breaks of the base file, found by positional reads in growing blocks. Each block is
// read with one byte of margin on both sides, so the UTF-16 pairing rules see the real
// neighbours of the bytes they examine.
#pragma once

#include <cstdint>
#include <optional>

#include "bigfile/base_file.h"
#include "bigfile/index/newlines.h"

namespace ombrix::bigfile {

// Breaks whose newline byte lies in [from, to) (clipped to the base's length).
std::uint64_t count_base_breaks(const BaseFile& base, TextKind kind, std::uint8_t newline, std::uint64_t from,
                                std::uint64_t to);

// The offset of the newline byte of the k-th (k >= 1) break at or after `from`, or none
// (with `seen` = the breaks found before the end of the base).
std::optional<std::uint64_t> find_base_break(const BaseFile& base, TextKind kind, std::uint8_t newline,
                                             std::uint64_t from, std::uint64_t k, std::uint64_t* seen = nullptr);

}  // namespace ombrix::bigfile
