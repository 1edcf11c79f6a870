/*
 * Turns styled code points into positioned quads in passes: each code point is measured, the list
 * is cut into lines, each line gets its width and height, and the kept lines are written as
 * vertices. The passes index one shared list in which markup keeps its place, so entry i of the
 * result is code point i of the parsed text. Lines are half-open index ranges that cover that list
 * without gaps.
 */
#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/text/LineBreakRules.h"

namespace engine {

namespace {

constexpr float kShear = 0.2f;
// Rounding slack when a line's width or the lines' height is compared with the rectangle.
constexpr float kFitSlack = 0.01f;
constexpr size_t kNone = static_cast<size_t>(-1);

TextStyle BaseStyle(const TextSettings& settings) {
    // The style number is read as two bits, 1 for bold and 2 for italic, so 3 sets both.
    const int32_t style = static_cast<int32_t>(settings.fontStyle);
    return {(style & 1) != 0, (style & 2) != 0,
            std::clamp(settings.fontSize, RichText::kMinSize, RichText::kMaxSize), settings.color};
}

// The index splits into a row (index / 3) and a column (index % 3), so it must stay within 0..8: 5
// is row 1, column 2, the middle right.
int32_t AnchorIndex(TextAnchor anchor) {
    const int32_t index = static_cast<int32_t>(anchor);
    return index >= 0 && index <= 8 ? index : 0;
}

// The share of the free space that goes before the content: 0 (start), 0.5 (centre) or 1 (end).
float Share(int32_t position) {
    return static_cast<float>(position) * 0.5f;
}

}  // namespace

TextLayoutResult TextLayout::Lay(std::string_view text, const TextSettings& settings, const Rect& rect) {
    const std::vector<Measured> characters =
        Measure(RichText::Parse(text, BaseStyle(settings), settings.richText));
    const bool wrap = settings.horizontalOverflow == HorizontalWrapMode::Wrap;
    const std::vector<Line> lines = BreakLines(characters, rect.width, wrap, settings);

    TextLayoutResult result;
    // A second pass without wrapping gives the preferred width; the width argument is then unused,
    // and only '\n' ends a line.
    for (const Line& line : BreakLines(characters, 0.0f, false, settings)) {
        result.preferredWidth = std::max(result.preferredWidth, line.width);
    }
    const bool truncate = settings.verticalOverflow == VerticalWrapMode::Truncate;
    size_t kept = 0;
    bool cut = false;
    // Once one line is cut, the later ones are cut too, but their heights still count towards the
    // preferred height. Three lines of 16 in a height of 40 reach 16, 32 and 48: two are kept and
    // the preferred height is 48.
    for (const Line& line : lines) {
        result.preferredHeight += line.height;
        cut = cut || (truncate && result.preferredHeight > rect.height + kFitSlack);
        kept += cut ? 0 : 1;
    }
    Emit(characters, lines, kept, settings, rect, result);
    return result;
}

std::vector<TextLayout::Measured> TextLayout::Measure(const std::vector<StyledCodePoint>& codePoints) {
    std::vector<Measured> measured;
    measured.reserve(codePoints.size());
    // Index of the glyph directly before the current character. Markup leaves it alone, so kerning
    // reaches across a tag, while a space or line break resets it.
    size_t previousGlyph = kNone;
    for (const StyledCodePoint& source : codePoints) {
        Measured character;
        character.source = source;
        if (source.isMarkup) {
            character.kind = Kind::Markup;
        } else if (source.codePoint == U'\n') {
            character.kind = Kind::LineBreak;
        } else if (source.codePoint < 0x20 && source.codePoint != U'\t') {
            // Control characters other than tab and '\n' take no width and get no atlas entry, so
            // their atlas pointer stays null.
            character.kind = Kind::Space;
        } else {
            const bool tab = source.codePoint == U'\t';
            character.glyph = m_Fonts.Resolve(tab ? U' ' : source.codePoint);
            FontFace& face = m_Fonts.Face(character.glyph.faceIndex);
            // The address is kept until Emit reads it, so an atlas entry must stay in place while
            // later characters are fetched.
            character.atlas =
                &m_Atlas.Get(face, character.glyph.glyphIndex, source.style.size, source.style.bold);
            character.advance = character.atlas->advance * (tab ? 4.0f : 1.0f);
            character.kind = LineBreakRules::IsSpace(source.codePoint) ? Kind::Space : Kind::Glyph;
            if (character.kind == Kind::Glyph && previousGlyph != kNone) {
                const Measured& previous = measured[previousGlyph];
                // Kerning needs both glyphs from the same face at the same size and weight; a
                // change of colour or italic does not matter.
                if (previous.glyph.faceIndex == character.glyph.faceIndex &&
                    previous.source.style.size == source.style.size &&
                    previous.source.style.bold == source.style.bold) {
                    character.kerning = face.Kerning(previous.glyph.glyphIndex, character.glyph.glyphIndex,
                                                     source.style.size);
                }
            }
        }
        if (character.kind != Kind::Markup) {
            previousGlyph = character.kind == Kind::Glyph ? measured.size() : kNone;
        }
        measured.push_back(character);
    }
    return measured;
}

std::vector<TextLayout::Line> TextLayout::BreakLines(const std::vector<Measured>& characters, float width,
                                                     bool wrap, const TextSettings& settings) {
    std::vector<Line> lines;
    size_t begin = 0;
    // Where the next line would begin if this one had to end; a value not above begin means no
    // such place has been found.
    size_t breakAt = 0;
    size_t previous = kNone;
    bool hasGlyph = false;
    float pen = 0.0f;
    const auto endLine = [&](size_t end) {
        lines.push_back({begin, end});
        begin = end;
        breakAt = 0;
    };
    for (size_t i = 0; i < characters.size(); ++i) {
        const Measured& character = characters[i];
        if (character.kind == Kind::Markup) {
            continue;
        }
        if (character.kind == Kind::LineBreak) {
            // The line break belongs to the line it ends, so "a\n" gives two lines, the second
            // empty.
            endLine(i + 1);
            previous = kNone;
            hasGlyph = false;
            pen = 0.0f;
            continue;
        }
        // This runs before the fit test, so a break right before the overflowing character can be
        // used at once. Using previous + 1 instead of i sends tags between the two characters to
        // the new line.
        if (previous != kNone && LineBreakRules::CanBreakBetween(characters[previous].source.codePoint,
                                                                 character.source.codePoint)) {
            breakAt = previous + 1;
        }
        const float advance = (previous == kNone ? 0.0f : character.kerning) + character.advance;
        // Only a glyph can cause a wrap, so trailing spaces may hang past the edge. The first
        // glyph of a line stays however narrow the width is, which keeps a zero width from
        // producing endless breaks.
        if (wrap && character.kind == Kind::Glyph && hasGlyph && pen + advance > width + kFitSlack) {
            // At the last place the rules allow on this line, or else right before this character.
            endLine(breakAt > begin ? breakAt : previous + 1);
            pen = 0.0f;
            hasGlyph = false;
            // Characters after the break move to the new line, so its pen is added up again. With
            // advances of 10 and a width of 50, "aa bbb" overflows at the last b; the break is at
            // index 3, "bb" carries over as 20, and the pen ends at 30.
            for (size_t j = begin; j < i; ++j) {
                pen += (j == begin ? 0.0f : characters[j].kerning) + characters[j].advance;
                hasGlyph = hasGlyph || characters[j].kind == Kind::Glyph;
            }
            pen += hasGlyph ? character.kerning : 0.0f;
            pen += character.advance;
        } else {
            pen += advance;
        }
        hasGlyph = hasGlyph || character.kind == Kind::Glyph;
        previous = i;
    }
    // The last line is added even when it is empty, so empty text still has one line with a
    // height.
    lines.push_back({begin, characters.size()});
    for (Line& line : lines) {
        MeasureLine(characters, line, settings);
    }
    return lines;
}

float TextLayout::LineWidth(const std::vector<Measured>& characters, size_t begin, size_t end) const {
    float pen = 0.0f;
    float width = 0.0f;
    bool first = true;
    for (size_t i = begin; i < end; ++i) {
        const Measured& character = characters[i];
        if (character.kind == Kind::Markup || character.kind == Kind::LineBreak) {
            continue;
        }
        pen += (first ? 0.0f : character.kerning) + character.advance;
        first = false;
        if (character.kind == Kind::Glyph) {
            // The width is taken only at glyphs, so trailing spaces do not shift centred or
            // right-aligned lines, while leading and inner spaces count.
            width = pen;
        }
    }
    return width;
}

void TextLayout::MeasureLine(const std::vector<Measured>& characters, Line& line,
                             const TextSettings& settings) {
    int32_t size = 0;
    for (size_t i = line.begin; i < line.end; ++i) {
        if (characters[i].kind != Kind::Markup) {
            size = std::max(size, characters[i].source.style.size);
        }
    }
    // Sizes are at least 1, so 0 means the line has nothing but markup or is empty. Markup gives
    // the style of its first character; the empty line at the end of "a\n" falls back to the base
    // size.
    if (size == 0) {
        size = line.begin < characters.size() ? characters[line.begin].source.style.size
                                              : BaseStyle(settings).size;
    }
    // Metrics come from the primary face at the line's largest size, so a glyph from another face
    // does not change the line distance.
    const FontMetrics metrics = m_Fonts.Primary().Metrics(size);
    line.width = LineWidth(characters, line.begin, line.end);
    line.ascender = metrics.ascender;
    line.height = static_cast<float>(metrics.lineHeight) * settings.lineSpacing;
}

void TextLayout::Emit(const std::vector<Measured>& characters, const std::vector<Line>& lines,
                      size_t keptLines, const TextSettings& settings, const Rect& rect,
                      TextLayoutResult& result) {
    result.characters.resize(characters.size());
    result.vertices.reserve(4 * characters.size());
    result.lineCount = static_cast<int32_t>(keptLines);
    const int32_t anchor = AnchorIndex(settings.alignment);
    float keptHeight = 0.0f;
    for (size_t k = 0; k < keptLines; ++k) {
        keptHeight += lines[k].height;
    }
    // Only kept lines count in the alignment. With a rectangle 100 high and 32 kept, the free 68
    // puts the top 34 down for a middle anchor and 68 for a lower one. Text taller than the
    // rectangle makes this negative and rises above its top.
    float top = rect.YMax() - std::round((rect.height - keptHeight) * Share(anchor / 3));
    // Cut lines are visited too, so their characters get a code point and line number while
    // vertexIndex keeps its -1.
    for (size_t k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        float pen = std::round(rect.x + (rect.width - line.width) * Share(anchor % 3));
        const float baseline = std::round(top - static_cast<float>(line.ascender));
        bool first = true;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Measured& character = characters[i];
            TextCharacter& info = result.characters[i];
            info.character = character.source.codePoint;
            info.isMarkup = character.kind == Kind::Markup;
            info.lineNumber = static_cast<int32_t>(k);
            info.faceIndex = character.glyph.faceIndex;
            if (character.kind != Kind::Markup) {
                pen += first ? 0.0f : character.kerning;
                first = false;
            }
            if (k < keptLines) {
                // Only the drawn position is rounded; the pen keeps its fraction so errors do not
                // add up. Advances of 7.4 draw at 0, 7 and 15 from a pen at 0.
                EmitQuad(character, std::round(pen), baseline, info, result.vertices);
            }
            pen += character.advance;
        }
        top -= line.height;
    }
}

void TextLayout::EmitQuad(const Measured& character, float pen, float baseline, TextCharacter& info,
                          std::vector<TextVertex>& vertices) {
    info.vertexIndex = static_cast<int32_t>(vertices.size());
    const Color32 color = character.source.style.color;
    // The kind is tested first because line breaks and control characters have a null atlas
    // pointer. Four equal vertices are still written, keeping four per code point.
    if (character.kind != Kind::Glyph || character.atlas->page < 0) {
        info.bottomLeft = info.topLeft = info.topRight = info.bottomRight = {pen, baseline};
        for (int corner = 0; corner < 4; ++corner) {
            vertices.push_back({{pen, baseline}, color, {}});
        }
        return;
    }
    const AtlasGlyph& glyph = *character.atlas;
    const float left = pen + static_cast<float>(glyph.bearingX);
    const float right = left + static_cast<float>(glyph.place.width);
    const float top = baseline + static_cast<float>(glyph.bearingY);
    const float bottom = top - static_cast<float>(glyph.place.height);
    // The shift grows with the distance from the baseline: an edge 10 above moves 2 to the right,
    // one 5 below moves 1 to the left.
    const float shear = character.source.style.italic ? kShear : 0.0f;
    const float topShift = shear * (top - baseline);
    const float bottomShift = shear * (bottom - baseline);
    info.bottomLeft = {left + bottomShift, bottom};
    info.topLeft = {left + topShift, top};
    info.topRight = {right + topShift, top};
    info.bottomRight = {right + bottomShift, bottom};
    info.isVisible = true;
    info.atlasPage = glyph.page;
    constexpr float kSide = static_cast<float>(GlyphAtlasPage::kSide);
    // Page rows run downwards while label space runs upwards, so the smaller v goes with the top
    // corners.
    const float u0 = static_cast<float>(glyph.place.x) / kSide;
    const float u1 = static_cast<float>(glyph.place.XMax()) / kSide;
    const float v0 = static_cast<float>(glyph.place.y) / kSide;
    const float v1 = static_cast<float>(glyph.place.YMax()) / kSide;
    vertices.push_back({info.bottomLeft, color, {u0, v1}});
    vertices.push_back({info.topLeft, color, {u0, v0}});
    vertices.push_back({info.topRight, color, {u1, v0}});
    vertices.push_back({info.bottomRight, color, {u1, v1}});
}

}  // namespace engine
