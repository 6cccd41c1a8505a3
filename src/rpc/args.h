// Table-driven decoding of a command's argument object. Each command names its keys in
// order with a member of its argument record; the member's type decides how the value is
// read. The first key that cannot be read fails the command with
// "invalid args `{key}` for command `{command}`: {reason}".
//
// Texts are moved out of the request's argument object, not copied: a document's text is
// one allocation from the moment it arrives until the command is done with it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/paths.h"
#include "rpc/command.h"

namespace ombrix::rpc {

namespace detail {

std::string describe_json(const Json& value);  // "string \"x\"", "integer `5`", ...
Status type_error(const Json& value, std::string_view expected);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
  using inner = T;
};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {
  using inner = T;
};

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}

// `J` is Json (the request's own arguments: texts are moved out) or const Json (copied).
template <class J, class T>
Status read_value(J& j, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) return type_error(j, "a string");
    if constexpr (std::is_const_v<J>)
      out = j.template get_ref<const std::string&>();
    else
      out = std::move(j.template get_ref<std::string&>());
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return type_error(j, "a boolean");
    out = j.template get<bool>();
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    // Only JSON integers count: 5.0 is a float, not a whole number.
    if (j.is_number_unsigned()) {
      auto v = j.template get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return make_error("invalid value: integer `" + std::to_string(v) + "`, expected " +
                          std::string(integer_name<T>()));
      out = static_cast<T>(v);
      return {};
    }
    if (j.is_number_integer()) {
      auto v = j.template get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
          return make_error("invalid value: integer `" + std::to_string(v) + "`, expected " +
                            std::string(integer_name<T>()));
        out = static_cast<T>(v);
        return {};
      } else {
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
          return make_error("invalid value: integer `" + std::to_string(v) + "`, expected " +
                            std::string(integer_name<T>()));
        out = static_cast<T>(v);
        return {};
      }
    }
    return type_error(j, integer_name<T>());
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) return type_error(j, "a number");
    out = j.template get<T>();
    return {};
  } else if constexpr (is_optional<T>::value) {
    if (j.is_null()) {
      out.reset();
      return {};
    }
    typename is_optional<T>::inner inner{};
    if (auto s = read_value(j, inner); !s) return s;
    out = std::move(inner);
    return {};
  } else if constexpr (is_vector<T>::value) {
    if (!j.is_array()) return type_error(j, "a sequence");
    out.clear();
    out.reserve(j.size());
    for (auto& item : j) {
      typename is_vector<T>::inner inner{};
      if (auto s = read_value(item, inner); !s) return s;
      out.push_back(std::move(inner));
    }
    return {};
  } else if constexpr (std::is_same_v<T, Json>) {
    if constexpr (std::is_const_v<J>)
      out = j;
    else
      out = std::move(j);
    return {};
  } else {
    // A named record: its owner provides `Status read_record(const Json&, T&)`.
    return read_record(j, out);
  }
}

}  // namespace detail

// A text argument read in place, not copied: the command bodies run while their request is
// alive, and some texts (a JSON document for its tools) are hundreds of megabytes.
struct BorrowedText {
  std::string_view text;  // points into the request's argument object
};

inline Status read_record(const Json& value, BorrowedText& out) {
  if (!value.is_string()) return detail::type_error(value, "a string");
  out.text = value.get_ref<const std::string&>();
  return {};
}

// Reads one member of a record (for `read_record` implementations): absent optional
// members are none, absent required members fail with "missing field `{name}`".
template <class T>
Status read_member(const Json& object, const char* name, T& out) {
  if (!object.is_object()) return detail::type_error(object, "a map");
  auto it = object.find(name);
  if (it == object.end()) {
    if constexpr (detail::is_optional<T>::value) {
      out.reset();
      return {};
    } else {
      return make_error(std::string("missing field `") + name + "`");
    }
  }
  return detail::read_value(*it, out);
}

template <class A>
struct Field {
  const char* key;
  bool optional;
  std::function<Status(A&, Json&)> read;
};

template <class A, class M>
Field<A> field(const char* key, M A::*member) {
  return Field<A>{key, detail::is_optional<M>::value,
                  [member](A& args, Json& value) { return detail::read_value(value, args.*member); }};
}

namespace detail {

// Whether a text (or any text of a list) holds U+0000, which the system's calls take as
// the end of the text.
inline bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }
template <class M>
bool has_nul(const M& member) {
  if constexpr (is_optional<M>::value) {
    return member && has_nul(*member);
  } else if constexpr (is_vector<M>::value) {
    for (const auto& item : member)
      if (has_nul(item)) return true;
    return false;
  } else {
    static_assert(std::is_same_v<M, std::string>, "a text, or an optional text or list of texts");
    return false;
  }
}

template <class A, class M>
Field<A> field_without_nul(const char* key, M A::*member, const char* reason) {
  return Field<A>{key, is_optional<M>::value, [member, reason](A& args, Json& value) -> Status {
                    if (auto s = read_value(value, args.*member); !s) return s;
                    if (has_nul(args.*member)) return make_error(reason);
                    return {};
                  }};
}

// Turns a path (or each path of a list) from its wire form into the system's spelling.
inline Status path_from_wire(std::string& text) {
  auto bytes = platform::path_from_wire(text);
  if (!bytes) return bytes.error();
  text = std::move(bytes).value();
  return {};
}
template <class M>
Status path_from_wire(M& member) {
  if constexpr (is_optional<M>::value) {
    return member ? path_from_wire(*member) : Status{};
  } else {
    static_assert(is_vector<M>::value, "a path, or an optional path or list of paths");
    for (auto& item : member)
      if (auto s = path_from_wire(item); !s) return s;
    return {};
  }
}

}  // namespace detail

// A path (or a list of paths), given in its wire form (platform/paths.h), which names a file
// whose name is not UTF-8 exactly. The system would cut a path at a NUL character and act on
// another file, so one that holds U+0000 is refused.
template <class A, class M>
Field<A> path_field(const char* key, M A::*member) {
  return Field<A>{key, detail::is_optional<M>::value, [member](A& args, Json& value) -> Status {
                    if (auto s = detail::read_value(value, args.*member); !s) return s;
                    return detail::path_from_wire(args.*member);
                  }};
}

// Any other text that is handed to the system as it stands (a program to run, its
// arguments, an environment value): refused with U+0000 for the same reason.
template <class A, class M>
Field<A> system_field(const char* key, M A::*member) {
  return detail::field_without_nul(key, member, "a text handed to the system may not contain a NUL character");
}

std::string args_error(std::string_view command, std::string_view key, std::string_view reason);

// Decodes `payload`, which must outlive the record: texts are moved out of it, and a
// borrowed text (BorrowedText) points into it.
template <class A>
Result<A> decode_args(std::string_view command, Payload& payload, const std::vector<Field<A>>& fields) {
  A args{};
  for (const auto& f : fields) {
    if (std::holds_alternative<Bytes>(payload)) {
      return make_error(args_error(command, f.key,
                                   "command " + std::string(command) + " expected a value for key " +
                                       f.key + " but the IPC call used a bytes payload"));
    }
    Json& object = std::get<Json>(payload);
    Json* value = nullptr;
    if (object.is_object()) {
      auto it = object.find(f.key);
      if (it != object.end()) value = &*it;
    }
    if (!value) {
      if (f.optional) continue;
      return make_error(args_error(command, f.key,
                                   "command " + std::string(command) + " missing required key " + f.key));
    }
    if (auto s = f.read(args, *value); !s) return make_error(args_error(command, f.key, s.message()));
  }
  return args;
}

}  // namespace ombrix::rpc
