// The one JSON type of the program: members keep the order in which they were written,
// because several answers have a fixed member order.
#pragma once

#include <nlohmann/json.hpp>

namespace ombrix {
using Json = nlohmann::ordered_json;
}
