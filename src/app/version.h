// The program's version, fixed when it is built (the one the application configuration states).
#pragma once

namespace ombrix::app {

inline constexpr const char* kProgramVersion = "1.0.1";

}  // namespace ombrix::app
