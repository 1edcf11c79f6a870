#include "platform/ui/Text.h"

#include <algorithm>
#include <string_view>

#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(engine::Text, text, supportRichText, fontSize);

namespace engine {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsColorValue(std::string_view value) {
    if (value.starts_with('#')) {
        const std::string_view hex = value.substr(1);
        return (hex.size() == 6 || hex.size() == 8) && std::all_of(hex.begin(), hex.end(), IsHexDigit);
    }
    return !value.empty() && std::all_of(value.begin(), value.end(), IsAsciiLetter);
}

bool IsMarkupTag(std::string_view tag) {
    if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/size" || tag == "/color") {
        return true;
    }
    if (tag.starts_with("size=")) {
        const std::string_view pixels = tag.substr(5);
        return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(), IsAsciiDigit);
    }
    return tag.starts_with("color=") && IsColorValue(tag.substr(6));
}

// The length of the markup tag that starts at `at` (a '<'), or 0 when none starts there.
size_t MarkupTagLength(std::string_view text, size_t at) {
    const size_t close = text.find('>', at);
    if (close == std::string_view::npos) {
        return 0;
    }
    return IsMarkupTag(text.substr(at + 1, close - at - 1)) ? close - at + 1 : 0;
}

}  // namespace

std::string Text::PlainText() const {
    if (!supportRichText) {
        return text;
    }
    std::string plain;
    plain.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t tag = text[at] == '<' ? MarkupTagLength(text, at) : 0;
        if (tag > 0) {
            at += tag;
        } else {
            plain += text[at++];
        }
    }
    return plain;
}

}  // namespace engine
