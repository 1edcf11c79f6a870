#pragma once

#include <string_view>
#include <vector>

#include "platform/math/Rect.h"
#include "platform/text/FontChain.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/text/RichText.h"
#include "platform/text/TextLayoutResult.h"
#include "platform/text/TextSettings.h"

namespace engine {

// Lays out a label's text in a rectangle of its local space (y up, one unit a pixel at the font
// size): rich-text styles, glyphs from the font chain through the atlas, kerning, lines broken by
// LineBreakRules where they would pass the rectangle's width (Wrap) and at '\n', aligned by the
// anchor, lines below the rectangle's bottom cut (Truncate). Pen positions are whole units, so
// glyphs drawn at scale 1 keep their exact coverage. Italic shears each quad by 0.2 of its height
// above the baseline. A plain function of the text, the settings and the rectangle; the atlas only
// caches. One thread at a time (it shares the faces and the atlas).
class TextLayout {
public:
    TextLayout(FontChain& fonts, GlyphAtlas& atlas) : m_Fonts(fonts), m_Atlas(atlas) {}

    TextLayoutResult Lay(std::string_view text, const TextSettings& settings, const Rect& rect);

private:
    enum class Kind { Markup, LineBreak, Space, Glyph };
    struct Measured {
        StyledCodePoint source;
        Kind kind = Kind::Glyph;
        ResolvedGlyph glyph;
        const AtlasGlyph* atlas = nullptr;
        float kerning = 0.0f;  // before this character
        float advance = 0.0f;
    };
    struct Line {
        size_t begin = 0;
        size_t end = 0;
        float width = 0.0f;
        int32_t ascender = 0;
        float height = 0.0f;
    };

    std::vector<Measured> Measure(const std::vector<StyledCodePoint>& codePoints);
    std::vector<Line> BreakLines(const std::vector<Measured>& characters, float width, bool wrap,
                                 const TextSettings& settings);
    float LineWidth(const std::vector<Measured>& characters, size_t begin, size_t end) const;
    void MeasureLine(const std::vector<Measured>& characters, Line& line, const TextSettings& settings);
    void Emit(const std::vector<Measured>& characters, const std::vector<Line>& lines, size_t keptLines,
              const TextSettings& settings, const Rect& rect, TextLayoutResult& result);

    static void EmitQuad(const Measured& character, float pen, float baseline, TextCharacter& info,
                         std::vector<TextVertex>& vertices);

    FontChain& m_Fonts;
    GlyphAtlas& m_Atlas;
};

}  // namespace engine
