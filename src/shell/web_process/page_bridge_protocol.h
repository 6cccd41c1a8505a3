// What the program and its web-process module (page_bridge.cpp) agree on: the protocol the
// module speaks, which the program hands it when it loads, and the pages it serves.
#pragma once

#include <glib.h>

namespace ombrix::shell {

inline constexpr const char* kPageBridgeProtocol = "ombrix page bridge 1";
inline constexpr const char* kAppPagePrefix = "ombrix://localhost/";

// The parameters of a "wire" message either way: its text, its call id and the sizes of its
// parts, which lie one after the other in the message's memory file. False when they are
// not of that form; else the caller unrefs `sizes`.
inline bool read_wire_parameters(GVariant* parameters, const char** text, guint32* id, GVariant** sizes) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(suat)"))) return false;
  g_variant_get(parameters, "(&su@at)", text, id, sizes);
  return true;
}

}  // namespace ombrix::shell
