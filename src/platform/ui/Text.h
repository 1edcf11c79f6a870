#pragma once

#include <cstdint>
#include <string>

#include "platform/math/Color.h"
#include "platform/math/Rect.h"
#include "platform/scene/Component.h"
#include "platform/text/TextLayoutResult.h"
#include "platform/text/TextSettings.h"
#include "platform/ui/LabelLayout.h"

namespace engine {

// A text label. `text` is kept exactly as set, rich-text markup included; the layout draws the
// markup, a terminal reads PlainText(). Main thread only.
//
// Rich-text markup, when `supportRichText` is on, is RichText's (platform/text): <b>, <i>,
// <size=N> (1..512 px) and <color=NAME> or <color=#RRGGBB[AA]>, each closed by </b>, </i>, </size>,
// </color>. Anything else between angle brackets is ordinary text ("a < b", "vector<int>").
//
// Layout() lays the text out in the label's rectangle (its object's RectTransform rect, or the
// one given with SetRect on an object without one) with the mesh rule links rely on: four vertices
// per code point of `text` in text order, markup included, none for lines cut by truncation.
class Text : public Component {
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
    Color color{0.196f, 0.196f, 0.196f, 1.0f};

    // `text` without its markup; `text` itself when rich text is off.
    std::string PlainText() const;

    void SetRect(const Rect& rect) { m_Rect = rect; }
    Rect LayoutRect() const;
    // The layout of the current fields and rectangle, kept until one of them changes.
    const TextLayoutResult& Layout();
    // The widest line unwrapped, and the height of all lines wrapped at the rectangle's width.
    float PreferredWidth() { return Layout().preferredWidth; }
    float PreferredHeight() { return Layout().preferredHeight; }

private:
    TextSettings Settings() const;

    Rect m_Rect{-80.0f, -15.0f, 160.0f, 30.0f};
    LabelLayout m_Layout;
};

}  // namespace engine
