// Semantic versions: reading "MAJOR.MINOR.PATCH[-pre][+build]" and ranking two of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::update {

// A semantic version "MAJOR.MINOR.PATCH[-pre][+build]", a leading "v" allowed.
struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;
};
Result<Version> parse_version(std::string_view text);
// <0, 0, >0 by semantic-version precedence (build metadata does not count).
int compare_versions(const Version& a, const Version& b);

}  // namespace ombrix::update
