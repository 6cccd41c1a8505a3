// What the program and its web-process module (page_bridge.cpp) agree on: the protocol the
// module speaks, which the program hands it when it loads, and the pages it serves.
#pragma once

namespace ombrix::shell {

inline constexpr const char* kPageBridgeProtocol = "ombrix page bridge 1";
inline constexpr const char* kAppPagePrefix = "ombrix://localhost/";

}  // namespace ombrix::shell
