#include "TextFixture.h"

#include "platform/core/Exception.h"

namespace engine::test {

namespace {

FontChain LoadSystemFonts() {
    Outcome<FontChain> fonts = FontChain::SystemDefault();
    if (!fonts.IsSuccess()) {
        throw Exception("the test fonts are missing: " + fonts.GetError());
    }
    return std::move(fonts).TakeValue();
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

TextFixture::TextFixture() : m_Fonts(LoadSystemFonts()) {}

TextLayoutResult TextFixture::Lay(std::string_view text, const TextSettings& settings, const Rect& rect) {
    return m_Layout.Lay(text, settings, rect);
}

float TextFixture::WidthOf(std::string_view text, const TextSettings& settings) {
    return m_Layout.Lay(text, settings, {0, 0, 10000, 10000}).preferredWidth;
}

std::vector<std::string> LinesOf(const TextLayoutResult& layout) {
    std::vector<std::string> lines;
    for (const TextCharacter& character : layout.characters) {
        if (character.isMarkup) {
            continue;
        }
        lines.resize(std::max<size_t>(lines.size(), static_cast<size_t>(character.lineNumber) + 1));
        AppendUtf8(lines[static_cast<size_t>(character.lineNumber)], character.character);
    }
    return lines;
}

}  // namespace engine::test
