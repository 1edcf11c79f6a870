/*
 * Expands a text with numbered items, such as "{0,8:N2}", in the manner of .NET composite
 * formatting. Format copies literal text and hands each item to ItemReader, which moves the shared
 * position past it; FormatOne then chooses a formatter by the argument's type, and AppendAligned
 * pads the result. Malformed text ends in Fail, which throws, so a caller never receives a partly
 * built string.
 */
#include "platform/core/CompositeFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "platform/core/FormatError.h"
#include "platform/core/Utf8.h"

namespace engine {

namespace {

// The limits .NET puts on an item's index and width; precision is held to the classic 0 to 99 so
// that a patched text cannot ask for a gigabyte of zeros.
constexpr size_t kIndexLimit = 1'000'000;
constexpr size_t kWidthLimit = 1'000'000;
constexpr int kMaxPrecision = 99;
// Used by F and N when no precision is given: 5 with "N" becomes "5.00".
constexpr int kDefaultDecimals = 2;
// Digits up to which the shortest form stays positional, as .NET decides it: max(digits, 9) for
// float and max(digits, 17) for double.
constexpr size_t kFloatPositionalDigits = 9;
constexpr size_t kDoublePositionalDigits = 17;

// The position is a byte offset from 0 into the format text. Being noreturn, a call can end a
// switch branch of a function that must return a value.
[[noreturn]] void Fail(std::string_view format, size_t position, std::string_view problem) {
    throw FormatError(fmt::format("format text \"{}\": {} at position {}", format, problem, position));
}

// A plain range test ignores the locale and also holds for negative char values, which
// std::isdigit does not accept.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The format is a view into the format text, so an item must not outlive that text. A width of 0
// means no padding.
struct Item {
    size_t index = 0;
    size_t width = 0;
    bool leftAligned = false;
    std::string_view format;
};

// Reads an item "{index[,alignment][:format]}" that starts at `position`; on return `position` is
// just past its closing brace. Blanks are allowed after the index and around the alignment.
class ItemReader {
public:
    // The position is held by reference: reading an item moves the caller's own cursor.
    ItemReader(std::string_view text, size_t& position) : m_text(text), m_position(position) {}

    // "{1,-8:F2}" gives index 1, width 8, left aligned and format "F2". The parts are accepted
    // only in this order.
    Item Read() {
        const size_t start = m_position;
        ++m_position;
        Item item;
        if (!AtDigit()) {
            Fail(m_text, m_position, "an item without an argument index");
        }
        item.index = ReadNumber(kIndexLimit, "an argument index of a million or more");
        SkipBlanks();
        if (At(',')) {
            ++m_position;
            SkipBlanks();
            item.leftAligned = At('-');
            m_position += item.leftAligned ? 1 : 0;
            // The digits must follow the minus sign directly; blanks are skipped only before it
            // and after the width.
            if (!AtDigit()) {
                Fail(m_text, m_position, "an alignment without a width");
            }
            item.width = ReadNumber(kWidthLimit, "an alignment of a million or more");
            SkipBlanks();
        }
        if (At(':')) {
            item.format = ReadFormat();
        }
        // Tested before the brace, since At also gives false at the end of the text. The error
        // points at the item's opening brace, where the mistake is easier to find.
        if (m_position >= m_text.size()) {
            Fail(m_text, start, "an item that is not closed");
        }
        if (!At('}')) {
            Fail(m_text, m_position, "an unexpected character in an item");
        }
        ++m_position;
        return item;
    }

private:
    bool At(char c) const { return m_position < m_text.size() && m_text[m_position] == c; }
    bool AtDigit() const { return m_position < m_text.size() && IsDigit(m_text[m_position]); }

    void SkipBlanks() {
        while (At(' ')) {
            ++m_position;
        }
    }

    // Callers check for a digit first, as no digits would read as 0. Testing the limit after every
    // digit keeps the value below a million before it is multiplied, so it cannot overflow however
    // long the number is.
    size_t ReadNumber(size_t limit, std::string_view tooLarge) {
        size_t value = 0;
        while (AtDigit()) {
            value = value * 10 + static_cast<size_t>(m_text[m_position] - '0');
            if (value >= limit) {
                Fail(m_text, m_position, tooLarge);
            }
            ++m_position;
        }
        return value;
    }

    // Starts on the colon and stops on the first closing brace, which is left for Read to consume.
    // If there is none it runs to the end of the text, and Read reports the item as not closed.
    std::string_view ReadFormat() {
        const size_t start = ++m_position;
        while (m_position < m_text.size() && m_text[m_position] != '}') {
            if (m_text[m_position] == '{') {
                Fail(m_text, m_position, "a brace inside an item's format");
            }
            ++m_position;
        }
        return m_text.substr(start, m_position - start);
    }

    std::string_view m_text;
    size_t& m_position;
};

// A standard numeric format: a letter, upper-cased, and its precision (-1 when not given); the
// letter is 0 for no format.
struct NumberFormat {
    char letter = 0;
    int precision = -1;
};

// "n3" gives letter N and precision 3, while "0.00" is refused as custom. Any ASCII letter passes
// here; the formatters refuse those they do not know.
NumberFormat ReadNumberFormat(std::string_view format, std::string_view text, size_t position) {
    if (format.empty()) {
        return {};
    }
    const char letter = format.front();
    const std::string_view digits = format.substr(1);
    const bool standard = ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
                          std::all_of(digits.begin(), digits.end(), IsDigit);
    if (!standard) {
        Fail(text, position, fmt::format("the custom numeric format \"{}\", which is not supported", format));
    }
    int precision = -1;
    if (!digits.empty()) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), precision);
        // The characters are known to be digits, so an error here means a number too large for an
        // int, in which case precision was never set.
        if (error != std::errc() || precision > kMaxPrecision) {
            Fail(text, position, "a precision beyond 99");
        }
    }
    // Clearing bit 0x20 upper-cases an ASCII letter: 'n' (0x6E) becomes 'N' (0x4E).
    return {static_cast<char>(letter & ~0x20), precision};
}

std::string Grouped(std::string_view digits) {
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left are a multiple of three: "1234567" gets
        // one with 6 left and one with 3 left.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

// "-1234.50" -> "-1,234.50".
std::string WithGroups(std::string_view fixed) {
    const size_t sign = fixed.starts_with('-') ? 1 : 0;
    // With no decimals there is no point; the minimum turns "not found" into the end of the text,
    // leaving an empty fraction.
    const size_t point = std::min(fixed.find('.'), fixed.size());
    return std::string(fixed.substr(0, sign)) + Grouped(fixed.substr(sign, point - sign)) +
           std::string(fixed.substr(point));
}

std::string FormatWhole(int64_t value, NumberFormat format, std::string_view text, size_t position) {
    // Negating the smallest int64_t would overflow, so one is added before negating and given back
    // in unsigned arithmetic.
    const uint64_t magnitude =
        value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    const std::string sign = value < 0 ? "-" : "";
    std::string digits = std::to_string(magnitude);
    const int decimals = format.precision < 0 ? kDefaultDecimals : format.precision;
    // A whole number has only zeros after the point, and a precision of 0 drops the point too.
    const std::string fraction = decimals > 0 ? "." + std::string(static_cast<size_t>(decimals), '0') : "";
    switch (format.letter) {
        case 0:
            return sign + digits;
        case 'D':
            // D sets a minimum number of digits, not counting the sign: -42 with "D5" gives
            // "-00042". The cast keeps the comparison signed; otherwise the precision -1 would
            // turn into a huge number.
            if (format.precision > static_cast<int>(digits.size())) {
                digits.insert(0, static_cast<size_t>(format.precision) - digits.size(), '0');
            }
            return sign + digits;
        case 'F':
            return sign + digits + fraction;
        case 'N':
            return sign + Grouped(digits) + fraction;
        default:
            Fail(text, position, fmt::format("the format \"{}\", which is not supported", format.letter));
    }
}

std::string Fixed(double value, int decimals) {
    // 309 whole digits, the point, 99 decimals and the sign at most.
    std::array<char, 512> buffer{};
    // std::to_chars ignores the locale, so the separator is the '.' that WithGroups looks for.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

// The shortest round-trip digits of `value` laid out as .NET lays out its general format: positional
// while the decimal exponent stays within the positional digits and above -5, else "d.dddE+XX".
template <class Floating>
std::string Shortest(Floating value) {
    // Both zeros compare equal to 0, so the sign bit tells them apart.
    if (value == 0) {
        return std::signbit(value) ? "-0" : "0";
    }
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    const std::string_view scientific(buffer.data(), static_cast<size_t>(result.ptr - buffer.data()));
    const size_t e = scientific.find('e');
    const bool negative = scientific.starts_with('-');
    std::string digits;
    for (const char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    // std::from_chars rejects a leading plus, so that is skipped, while a minus is kept for it to
    // read.
    const std::string_view exponentText = scientific.substr(e + (scientific[e + 1] == '+' ? 2 : 1));
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    const size_t positional = std::max(
        digits.size(), sizeof(Floating) == sizeof(float) ? kFloatPositionalDigits : kDoublePositionalDigits);
    // The number of digits before the point: 4 for 1234.5, and 0 or less for values below 0.1 or
    // just under 1.
    const int scale = exponent + 1;

    std::string text = negative ? "-" : "";
    // For a double, 1e16 has scale 17 and is written out, while 1e17 has scale 18 and becomes
    // "1E+17". At the small end 0.0001 has scale -3 and stays, and 0.00001 becomes "1E-05".
    if (scale > static_cast<int>(positional) || scale < -3) {
        text += digits.substr(0, 1);
        if (digits.size() > 1) {
            text += "." + digits.substr(1);
        }
        return text + fmt::format("E{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
    }
    if (scale > 0) {
        const size_t whole = static_cast<size_t>(scale);
        text += digits.substr(0, whole);
        // Zeros fill the places the shortest digits do not reach: 1200 has digits "12" and scale
        // 4, so two are added.
        text.append(whole > digits.size() ? whole - digits.size() : 0, '0');
        if (digits.size() > whole) {
            text += "." + digits.substr(whole);
        }
        return text;
    }
    // 0.00123 has digits "123" and scale -2, so two zeros go between the point and the digits.
    return text + "0." + std::string(static_cast<size_t>(-scale), '0') + digits;
}

template <class Floating>
std::string FormatFloating(Floating value, NumberFormat format, std::string_view text, size_t position) {
    // These come before the switch because they have no digits to lay out; the format's letter has
    // no effect on them.
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    const int decimals = format.precision < 0 ? kDefaultDecimals : format.precision;
    switch (format.letter) {
        case 0:
            return Shortest(value);
        case 'F':
            return Fixed(value, decimals);
        case 'N':
            return WithGroups(Fixed(value, decimals));
        case 'D':
            Fail(text, position, "the format \"D\" with a number that is not whole");
        default:
            Fail(text, position, fmt::format("the format \"{}\", which is not supported", format.letter));
    }
}

std::string FormatOne(const CompositeFormat::Argument& argument, std::string_view format,
                      std::string_view text, size_t position) {
    // Text is returned unchanged and its format is not even read, so one that a number would
    // refuse raises no error here.
    if (const auto* string = std::get_if<std::string>(&argument)) {
        return *string;
    }
    const NumberFormat number = ReadNumberFormat(format, text, position);
    if (const auto* whole = std::get_if<int32_t>(&argument)) {
        return FormatWhole(*whole, number, text, position);
    }
    if (const auto* whole = std::get_if<int64_t>(&argument)) {
        return FormatWhole(*whole, number, text, position);
    }
    // A float is not widened first, since its shortest digits would grow: 0.1f would print as
    // 0.10000000149011612.
    if (const auto* single = std::get_if<float>(&argument)) {
        return FormatFloating(*single, number, text, position);
    }
    return FormatFloating(std::get<double>(argument), number, text, position);
}

void AppendAligned(std::string& output, const std::string& value, const Item& item) {
    // Width counts code points, not bytes, so an accented letter stored in two bytes takes one
    // column. A value wider than the item is kept whole.
    const size_t length = Utf8::CodePointCount(value);
    const size_t padding = item.width > length ? item.width - length : 0;
    if (!item.leftAligned) {
        output.append(padding, ' ');
    }
    output += value;
    if (item.leftAligned) {
        output.append(padding, ' ');
    }
}

}  // namespace

std::string CompositeFormat::Format(std::string_view format, std::span<const Argument> arguments) {
    std::string output;
    size_t position = 0;
    while (position < format.size()) {
        const char c = format[position];
        if (c != '{' && c != '}') {
            // The minimum makes the last literal run end at the end of the text when no brace
            // follows.
            const size_t next = std::min(format.find_first_of("{}", position), format.size());
            output.append(format.substr(position, next - position));
            position = next;
        } else if (position + 1 < format.size() && format[position + 1] == c) {
            // Doubled braces are tested before items, from left to right: "{{{0}}}" with 5 gives a
            // literal brace, the item, then a literal brace, so "{5}".
            output += c;
            position += 2;
        } else if (c == '}') {
            Fail(format, position, "a closing brace that closes no item");
        } else {
            // Kept because Read moves the position past the item, while later errors should point
            // at its opening brace.
            const size_t start = position;
            const Item item = ItemReader(format, position).Read();
            if (item.index >= arguments.size()) {
                Fail(format, start,
                     fmt::format("the argument index {} with {} argument(s)", item.index, arguments.size()));
            }
            AppendAligned(output, FormatOne(arguments[item.index], item.format, format, start), item);
        }
    }
    return output;
}

}  // namespace engine
