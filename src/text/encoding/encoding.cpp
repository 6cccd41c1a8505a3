/*
 * Gives each encoding its name and resolves labels to encodings. The name array and the list of
 * values expand the same generated list as the enumeration, so an encoding's numeric value is its
 * position in both.
 */
#include "text/encoding/encoding.h"

#include <algorithm>
#include <cstring>

#include "text/encoding/tables.h"

namespace ombrix::text::encoding {
namespace {

constexpr std::string_view kNames[] = {
#define OMBRIX_ENCODING(id, name) name,
#include "text/encoding/generated/encodings.inc"
#undef OMBRIX_ENCODING
};
// Stops the build when the generated list grows or shrinks but the constant in the header does
// not.
static_assert(std::size(kNames) == kEncodingCount);

constexpr Encoding kAll[] = {
#define OMBRIX_ENCODING(id, name) Encoding::id,
#include "text/encoding/generated/encodings.inc"
#undef OMBRIX_ENCODING
};

bool is_ascii_whitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

std::string_view encoding_name(Encoding encoding) { return kNames[static_cast<std::size_t>(encoding)]; }

const Encoding* all_encodings() { return kAll; }

bool is_single_byte(Encoding encoding) {
  // Relies on the single-byte encodings standing together in the enumeration.
  return encoding >= Encoding::Ibm866 && encoding <= Encoding::XMacCyrillic;
}

std::optional<Encoding> lookup_label(std::string_view label) {
  while (!label.empty() && is_ascii_whitespace(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_whitespace(label.back())) label.remove_suffix(1);
  // The longest label has 19 characters; anything longer is unknown.
  char lowered[32];
  // The length check also keeps the copy below inside the buffer.
  if (label.empty() || label.size() >= sizeof lowered) return std::nullopt;
  for (std::size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view key(lowered, label.size());
  const auto* begin = tables::kLabels;
  const auto* end = tables::kLabels + tables::kLabelCount;
  // The binary search needs the table in byte order of its lower-case labels.
  const auto* it = std::lower_bound(begin, end, key, [](const tables::Label& l, std::string_view k) {
    return std::string_view(l.label) < k;
  });
  // The search stops at the first label not below the key, which may be a different one.
  if (it == end || std::string_view(it->label) != key) return std::nullopt;
  return it->encoding;
}

}  // namespace ombrix::text::encoding
