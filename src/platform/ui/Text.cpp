#include "platform/ui/Text.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/text/RichText.h"

KEEL_COMPONENT(engine::Text, text, supportRichText, fontSize);

namespace engine {

std::string Text::PlainText() const {
    return supportRichText ? RichText::PlainText(text) : text;
}

}  // namespace engine
