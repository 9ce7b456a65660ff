/*
 * Turns a typed flag storage into a FlagEntry that no longer names its type: MakeFlagEntry
 * captures the storage in closures that parse text into it and print it back. The detail templates
 * choose the conversion for T at compile time, so a type outside the list fails to build. The
 * closures hold the storage by reference, so it must outlive the entry and every copy of it.
 */
#pragma once

// Template part of cvar.h: the text conversions of each flag type.

#include <cstdint>
#include <limits>
#include <string>

namespace rex::cvar {

namespace detail {

template <typename T>
constexpr FlagType TypeOf() {
  if constexpr (std::is_same_v<T, bool>) {
    return FlagType::kBool;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return FlagType::kInt32;
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return FlagType::kUInt32;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return FlagType::kInt64;
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return FlagType::kUInt64;
  } else if constexpr (std::is_same_v<T, double>) {
    return FlagType::kDouble;
  } else {
    static_assert(std::is_same_v<T, std::string>, "flags are bool, integers, double or string");
    return FlagType::kString;
  }
}

template <typename T>
std::optional<T> ParseAs(std::string_view text) {
  if constexpr (std::is_same_v<T, bool>) {
    return ParseBoolText(text);
  } else if constexpr (std::is_same_v<T, double>) {
    return ParseDoubleText(text);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return std::string(text);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    // The parser works in long long, so the upper bound here is 9223372036854775807 rather than
    // the full unsigned range. SettingValueToml uses the same bound when it writes such a flag.
    const auto value = ParseIntegerText(text, 0, std::numeric_limits<long long>::max());
    return value ? std::optional<T>(static_cast<T>(*value)) : std::nullopt;
  } else {
    const auto value = ParseIntegerText(text, std::numeric_limits<T>::min(),
                                        static_cast<long long>(std::numeric_limits<T>::max()));
    return value ? std::optional<T>(static_cast<T>(*value)) : std::nullopt;
  }
}

template <typename T>
std::string TextOf(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, double>) {
    return DoubleToText(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else {
    return std::to_string(value);
  }
}

}  // namespace detail

template <typename T>
FlagEntry MakeFlagEntry(std::string name, std::string category, std::string help,
                        FlagStorage<T>& storage, const T& default_value, FlagOptions options) {
  FlagEntry entry;
  entry.name = std::move(name);
  entry.type = detail::TypeOf<T>();
  entry.category = std::move(category);
  entry.help = std::move(help);
  // Both the accepts test and the conversion come before Set, so a false return leaves the stored
  // value as it was.
  entry.parse = [&storage, accepts = std::move(options.accepts)](std::string_view text) {
    if (accepts && !accepts(text)) {
      return false;
    }
    std::optional<T> value = detail::ParseAs<T>(text);
    if (!value) {
      return false;
    }
    storage.Set(std::move(*value));
    return true;
  };
  entry.to_text = [&storage] { return detail::TextOf<T>(storage.Get()); };
  // Differs from to_text for double only, where the exact form replaces the one made by
  // DoubleToText.
  entry.to_exact_text = [&storage] {
    if constexpr (std::is_same_v<T, double>) {
      return ExactDoubleText(storage.Get());
    } else {
      return detail::TextOf<T>(storage.Get());
    }
  };
  entry.on_change = std::move(options.on_change);
  // Kept in the same form as to_text, so the two texts can be compared; for a double this is not
  // the exact form.
  entry.default_value = detail::TextOf<T>(default_value);
  entry.allowed_values = std::move(options.allowed_values);
  entry.lifecycle = options.lifecycle;
  entry.range = options.range;
  return entry;
}

}  // namespace rex::cvar
