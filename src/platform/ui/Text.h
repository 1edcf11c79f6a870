#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/TextLayoutResult.h"
#include "platform/text/TextSettings.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LabelLayout.h"

namespace engine {

// A text label: a graphic whose mesh is its text laid out in its rect (TextLayout), tinted by
// `color`, textured with the glyph atlas. `text` is kept exactly as set, rich-text markup
// included; the layout draws the markup, a terminal reads PlainText(). Main thread only.
//
// Rich-text markup, when `supportRichText` is on, is RichText's (platform/text): <b>, <i>,
// <size=N> (1..512 px) and <color=NAME> or <color=#RRGGBB[AA]>, each closed by </b>, </i>, </size>,
// </color>. Anything else between angle brackets is ordinary text ("a < b", "vector<int>").
//
// The mesh follows the rule links rely on: four vertices per code point of `text` in text order
// (bottom left, top left, top right, bottom right), markup, white space and line breaks as quads
// of no area at the pen, none for lines cut by truncation; triangles only for drawn glyphs. The
// fields may be written directly: a change of any of them, or of the rect, lays the text out again
// at the next canvas update.
class Text : public Graphic {
public:
    std::string text;
    bool supportRichText = true;
    int32_t fontSize = 14;
    // A font chain registered with FontRegistry; empty for the default.
    std::string font;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    // `text` without its markup; `text` itself when rich text is off.
    std::string PlainText() const;

    // The layout of the current fields and rect, kept until one of them changes.
    const TextLayoutResult& Layout();
    // The widest line unwrapped, and the height of all lines wrapped at the rect's width.
    float PreferredWidth() { return Layout().preferredWidth; }
    float PreferredHeight() { return Layout().preferredHeight; }

    const Image* TrianglePixels(size_t triangle, const Image* mainPixels) const override;

protected:
    void OnPopulateMesh(VertexHelper& mesh) override;
    bool IsMeshOutdated() const override;

private:
    LabelLayout::Inputs CurrentInputs() const;

    LabelLayout m_Layout;
    // The atlas page of each triangle of the mesh.
    std::vector<int32_t> m_TrianglePages;
};

}  // namespace engine
