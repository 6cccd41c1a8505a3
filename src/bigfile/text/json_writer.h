// The hot answers' JSON writer, which lives in common/ for every module that writes one.
#pragma once

#include "common/json_writer.h"

namespace ombrix::bigfile {

using ombrix::append_json_bool;
using ombrix::append_json_string;
using ombrix::append_json_uint;

}  // namespace ombrix::bigfile
