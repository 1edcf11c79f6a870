/*
 * Supplies the layout tests with system fonts, an atlas and a layout that share one lifetime, so
 * glyphs cached by one call are reused by the next. Missing fonts throw from the constructor,
 * which fails the test before it can lay out any text.
 */
#include "TextFixture.h"

#include "platform/core/Exception.h"
#include "platform/core/Utf8.h"

namespace engine::test {

namespace {

FontChain LoadSystemFonts() {
    Outcome<FontChain> fonts = FontChain::SystemDefault();
    if (!fonts.IsSuccess()) {
        throw Exception("the test fonts are missing: " + fonts.GetError());
    }
    return std::move(fonts).TakeValue();
}

}  // namespace

TextFixture::TextFixture() : m_Fonts(LoadSystemFonts()) {}

TextLayoutResult TextFixture::Lay(std::string_view text, const TextSettings& settings, const Rect& rect) {
    return m_Layout.Lay(text, settings, rect);
}

float TextFixture::WidthOf(std::string_view text, const TextSettings& settings) {
    // A rectangle 10000 wide keeps short test texts from wrapping.
    return m_Layout.Lay(text, settings, {0, 0, 10000, 10000}).preferredWidth;
}

std::vector<std::string> LinesOf(const TextLayoutResult& layout) {
    std::vector<std::string> lines;
    for (const TextCharacter& character : layout.characters) {
        if (character.isMarkup) {
            continue;
        }
        // The list grows to the highest line number seen, so a line without characters would show
        // as an empty string.
        lines.resize(std::max<size_t>(lines.size(), static_cast<size_t>(character.lineNumber) + 1));
        Utf8::Append(lines[static_cast<size_t>(character.lineNumber)], character.character);
    }
    return lines;
}

}  // namespace engine::test
