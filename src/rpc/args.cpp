/*
 * Words the errors for arguments that cannot be read: the value's JSON kind, with its content for
 * scalars, goes into a reason, and the reason into a line naming key and command.
 */
#include "rpc/args.h"

namespace ombrix::rpc {
namespace detail {

std::string describe_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    // Left for the library's remaining kinds, binary and discarded values.
    default: return "value";
  }
}

Status type_error(const Json& value, std::string_view expected) {
  // A 5 where a text is wanted reads: invalid type: integer `5`, expected a string.
  return make_error("invalid type: " + describe_json(value) + ", expected " + std::string(expected));
}

}  // namespace detail

std::string args_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
         std::string(reason);
}

}  // namespace ombrix::rpc
