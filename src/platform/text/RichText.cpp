/*
 * Turns a string with inline style tags into a flat list of code points, each carrying the style
 * in effect there. The input is repaired first; then one forward scan tries a bracketed tag at
 * each '<'. A tag that applies is emitted as markup, and otherwise the '<' goes out as ordinary
 * text and the scan resumes right behind it. The open tags live in an object local to the call, so
 * calls share no state. Stripping markup runs the same scan and drops the flagged characters, so
 * both agree on what a tag is.
 */
#include "platform/text/RichText.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/core/Utf8.h"

namespace engine {

namespace {

// The code point starting at `at` of well-formed UTF-8, and the position after it.
char32_t DecodeAt(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    // The lead byte alone gives the length, and the bytes after it are read without a bounds
    // check, so the text must be repaired before it comes here. E2 82 AC has length 3: the lead
    // keeps 0x2, then the two six-bit steps give 0x82 and 0x20AC.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return codePoint;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
int HexValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::optional<Color32> HexColor(std::string_view hex) {
    if (hex.size() != 6 && hex.size() != 8) {
        return std::nullopt;
    }
    // Alpha starts at 255, so six digits give an opaque colour: "ff8000" becomes 255, 128, 0, 255.
    std::array<uint8_t, 4> channels{0, 0, 0, 255};
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]);
        const int low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        channels[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    return Color32{channels[0], channels[1], channels[2], channels[3]};
}

// A whole number of pixels within the size limits; none for anything else.
std::optional<int32_t> SizeValue(std::string_view digits) {
    // Nine digits at most keep the value below 1,000,000,000, so the sum cannot overflow int32_t.
    // A sign or a space fails the digit test.
    if (digits.empty() || digits.size() > 9 || !std::ranges::all_of(digits, IsDigit)) {
        return std::nullopt;
    }
    int32_t value = 0;
    for (const char digit : digits) {
        value = value * 10 + (digit - '0');
    }
    return value >= RichText::kMinSize && value <= RichText::kMaxSize ? std::optional(value) : std::nullopt;
}

// The open tags while a text is read: one stack per kind, their sum bounded.
class OpenTags {
public:
    explicit OpenTags(const TextStyle& base) : m_Base(base) {}

    // The innermost size and colour win. Bold and italic from the base stay on whatever tags are
    // closed, because the counters only add to them.
    TextStyle Current() const {
        return {m_Base.bold || m_Bold > 0, m_Base.italic || m_Italic > 0,
                m_Sizes.empty() ? m_Base.size : m_Sizes.back(),
                m_Colors.empty() ? m_Base.color : m_Colors.back()};
    }

    // Applies the tag between the brackets; false when it is not markup.
    bool Apply(std::string_view tag) {
        // Closing tags are handled before the depth check; otherwise a text with the maximum of
        // open tags could not close one.
        if (tag.starts_with('/')) {
            return Close(tag.substr(1));
        }
        if (Depth() >= RichText::kMaxDepth) {
            return false;
        }
        if (tag == "b" || tag == "i") {
            ++(tag == "b" ? m_Bold : m_Italic);
            return true;
        }
        if (tag.starts_with("size=")) {
            const std::optional<int32_t> size = SizeValue(tag.substr(5));
            if (size) {
                m_Sizes.push_back(*size);
            }
            return size.has_value();
        }
        if (tag.starts_with("color=")) {
            return OpenColor(tag.substr(6));
        }
        return false;
    }

private:
    size_t Depth() const { return m_Bold + m_Italic + m_Sizes.size() + m_Colors.size(); }

    bool OpenColor(std::string_view value) {
        if (value.starts_with('#')) {
            const std::optional<Color32> color = HexColor(value.substr(1));
            if (color) {
                m_Colors.push_back(*color);
            }
            return color.has_value();
        }
        if (value.empty() || !std::ranges::all_of(value, IsLetter)) {
            return false;
        }
        // A name the table lacks is still markup; it keeps the colour, so its closing tag matches.
        m_Colors.push_back(RichText::NamedColor(value).value_or(Current().color));
        return true;
    }

    bool Close(std::string_view kind) {
        if (kind == "b" || kind == "i") {
            size_t& open = kind == "b" ? m_Bold : m_Italic;
            // The counter is unsigned, so a closing tag with nothing open must not decrement it.
            // Kinds are independent: in "<b><i>x</b>y" the y is still italic.
            open -= open > 0 ? 1 : 0;
            return true;
        }
        if (kind == "size") {
            PopIfAny(m_Sizes);
            return true;
        }
        if (kind == "color") {
            PopIfAny(m_Colors);
            return true;
        }
        return false;
    }

    template <class T>
    static void PopIfAny(std::vector<T>& stack) {
        if (!stack.empty()) {
            stack.pop_back();
        }
    }

    TextStyle m_Base;
    size_t m_Bold = 0;
    size_t m_Italic = 0;
    std::vector<int32_t> m_Sizes;
    std::vector<Color32> m_Colors;
};

// The length of the tag starting at `at` (a '<') through its '>', when it is within the limit.
size_t BracketedLength(std::string_view text, size_t at) {
    // The 2 stands for the brackets: with 24 characters between them the '>' is at at + 25, the
    // last position searched, and the length is 26.
    const size_t limit = std::min(text.size(), at + RichText::kMaxTagLength + 2);
    for (size_t i = at + 1; i < limit; ++i) {
        if (text[i] == '>') {
            return i - at + 1;
        }
        // A second '<' ends the search so that it gets its own try: in "<<b>" the first is text
        // and the second opens bold.
        if (text[i] == '<') {
            return 0;
        }
    }
    return 0;
}

}  // namespace

std::vector<StyledCodePoint> RichText::Parse(std::string_view text, const TextStyle& base, bool richText) {
    const std::string repaired = Utf8::Repair(text);
    const std::string_view source = repaired;
    std::vector<StyledCodePoint> out;
    // A code point takes at least one byte, so the byte count is enough room for all of them.
    out.reserve(source.size());
    OpenTags tags(base);
    for (size_t at = 0; at < source.size();) {
        const size_t tag = richText && source[at] == '<' ? BracketedLength(source, at) : 0;
        // Apply changes the open tags as a side effect, and the style is read after it, so an
        // opening tag's own characters already carry the new style. For "<>" the inner text is
        // empty and Apply refuses it.
        if (tag > 0 && tags.Apply(source.substr(at + 1, tag - 2))) {
            // Tags are ASCII, so each byte is one markup code point.
            const TextStyle style = tags.Current();
            for (size_t i = 0; i < tag; ++i) {
                out.push_back({static_cast<char32_t>(source[at + i]), true, style});
            }
            at += tag;
            continue;
        }
        // DecodeAt moves the position on by one to four bytes, which is what advances the loop for
        // ordinary text.
        const char32_t codePoint = DecodeAt(source, at);
        out.push_back({codePoint, false, tags.Current()});
    }
    return out;
}

std::string RichText::PlainText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (const StyledCodePoint& character : Parse(text, {}, true)) {
        if (!character.isMarkup) {
            Utf8::Append(plain, character.codePoint);
        }
    }
    return plain;
}

std::optional<Color32> RichText::NamedColor(std::string_view name) {
    static constexpr std::pair<std::string_view, Color32> kNames[] = {
        {"aqua", {0, 255, 255, 255}},    {"black", {0, 0, 0, 255}},           {"blue", {0, 0, 255, 255}},
        {"brown", {165, 42, 42, 255}},   {"cyan", {0, 255, 255, 255}},        {"darkblue", {0, 0, 160, 255}},
        {"fuchsia", {255, 0, 255, 255}}, {"green", {0, 128, 0, 255}},         {"grey", {128, 128, 128, 255}},
        {"gray", {128, 128, 128, 255}},  {"lightblue", {173, 216, 230, 255}}, {"lime", {0, 255, 0, 255}},
        {"magenta", {255, 0, 255, 255}}, {"maroon", {128, 0, 0, 255}},        {"navy", {0, 0, 128, 255}},
        {"olive", {128, 128, 0, 255}},   {"orange", {255, 165, 0, 255}},      {"purple", {128, 0, 128, 255}},
        {"red", {255, 0, 0, 255}},       {"silver", {192, 192, 192, 255}},    {"teal", {0, 128, 128, 255}},
        {"white", {255, 255, 255, 255}}, {"yellow", {255, 255, 0, 255}},
    };
    // The comparison is exact and case-sensitive: "Red" is not found, and a tag using it keeps the
    // current colour.
    for (const auto& [known, color] : kNames) {
        if (known == name) {
            return color;
        }
    }
    return std::nullopt;
}

}  // namespace engine
