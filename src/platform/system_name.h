// The name of the running system as the About box shows it: the distribution's own
// description from os-release when there is one, always saying that it is Linux.
#pragma once

#include <filesystem>
#include <string>

namespace ombrix::platform {

// PRETTY_NAME (else NAME) of the first os-release file that can be read, with "Linux"
// added in parentheses before it when the name does not say Linux itself; "Linux" alone
// when no file says anything.
std::string system_name();

// The same for the given os-release files, in order (for tests).
std::string system_name_from(std::initializer_list<std::filesystem::path> files);

}  // namespace ombrix::platform
