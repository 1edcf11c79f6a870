#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace engine {

// What a format text's item can show: whole numbers (64-bit unsigned ones do not fit and must be
// converted by the caller), floats, doubles and texts.
template <class T>
concept CompositeFormatArgument =
    (std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
     !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
     !(std::unsigned_integral<T> && sizeof(T) == 8)) ||
    std::same_as<T, float> || std::same_as<T, double> || std::convertible_to<const T&, std::string_view>;

// Fills a .NET composite format text, the form of the user-visible texts of the language files:
// items "{index[,alignment][:format]}" take the positional arguments, "{{" and "}}" stand for one
// brace. Output is culture-invariant ("." for decimals, "," between digit groups, "-" for minus).
//
// Formats of numbers (letter case does not matter; precision 0 to 99):
//   none  whole numbers as they are; floats and doubles as the shortest text that reads back as the
//         same value, switching to "1E+20" / "1E-05" form where .NET does (25, 0.25, 1.5, -0)
//   Fn    fixed point with n decimals (default 2)
//   Nn    as F, with "," between groups of three digits of the whole part
//   Dn    whole numbers only: at least n digits, zero-padded
// F and N round the exact binary value; an exact tie goes to the even digit. NaN and infinities show
// as "NaN", "Infinity" and "-Infinity". A text ignores the format. An alignment pads the item with
// spaces to that many code points: on the left for a positive width, on the right for a negative one.
//
// Stateless; any thread.
class CompositeFormat {
public:
    using Argument = std::variant<int32_t, int64_t, float, double, std::string>;

    // Throws engine::FormatError, naming the text and the position, for a brace that opens or closes
    // no item, an item without an index or not closed, an index without an argument, a width of a
    // million or more, a precision beyond 99, a custom numeric format ("0.00"), a format letter other
    // than F, N and D, and D with a float or double.
    static std::string Format(std::string_view format, std::span<const Argument> arguments);

    template <class... Args>
    requires(CompositeFormatArgument<Args>&&...) static std::string
        Format(std::string_view format, const Args&... arguments) {
        const std::array<Argument, sizeof...(Args)> list{ToArgument(arguments)...};
        return Format(format, std::span<const Argument>(list));
    }

private:
    template <class T>
    static Argument ToArgument(const T& value) {
        if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
            return Argument(std::in_place_type<T>, value);
        } else if constexpr (std::integral<T>) {
            if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::signed_integral<T>)) {
                return Argument(std::in_place_type<int32_t>, static_cast<int32_t>(value));
            } else {
                return Argument(std::in_place_type<int64_t>, static_cast<int64_t>(value));
            }
        } else {
            return Argument(std::in_place_type<std::string>, std::string_view(value));
        }
    }
};

}  // namespace engine
