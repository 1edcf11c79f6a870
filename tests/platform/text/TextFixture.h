#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/FontChain.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/text/TextLayout.h"

namespace engine::test {

// The machine's default fonts (DejaVu Sans, then WenQuanYi Micro Hei), an atlas and a layout on
// them, for one test.
class TextFixture {
public:
    TextFixture();

    TextLayoutResult Lay(std::string_view text, const TextSettings& settings, const Rect& rect);
    // The width of `text` on one line at the settings' size.
    float WidthOf(std::string_view text, const TextSettings& settings = {});

    FontChain& Fonts() { return m_Fonts; }
    GlyphAtlas& Atlas() { return m_Atlas; }

private:
    FontChain m_Fonts;
    GlyphAtlas m_Atlas;
    TextLayout m_Layout{m_Fonts, m_Atlas};
};

// The text of each laid-out line (markup left out), line breaks included.
std::vector<std::string> LinesOf(const TextLayoutResult& layout);

}  // namespace engine::test
