#include "platform/ui/Text.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/text/RichText.h"

KEEL_COMPONENT(engine::Text, text, supportRichText, fontSize, font, fontStyle, lineSpacing, alignment,
               horizontalOverflow, verticalOverflow, color);

namespace engine {

std::string Text::PlainText() const {
    return supportRichText ? RichText::PlainText(text) : text;
}

Rect Text::LayoutRect() const {
    const RectTransform* rectTransform = GetSceneObject().GetRectTransform();
    return rectTransform ? rectTransform->GetRect() : m_Rect;
}

TextSettings Text::Settings() const {
    return {fontSize,  fontStyle,          supportRichText,  color.ToColor32(),
            alignment, horizontalOverflow, verticalOverflow, lineSpacing};
}

const TextLayoutResult& Text::Layout() {
    return m_Layout.Get({text, font, Settings(), LayoutRect()}, "Text on " + GetName());
}

}  // namespace engine
