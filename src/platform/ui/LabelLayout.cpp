/*
 * Keeps one text layout together with the inputs it was made from; Get compares them and calls Lay
 * only on a difference.
 */
#include "platform/ui/LabelLayout.h"

#include "platform/core/Log.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextLayout.h"

namespace engine {

const TextLayoutResult& LabelLayout::Lay(Inputs inputs, std::string_view label) {
    m_Inputs = std::move(inputs);
    // Emptied before the font lookup, so a failure leaves no old layout. The inputs stay stored,
    // so Get with equal inputs returns the empty layout without looking up the font again.
    m_Result = {};
    FontRegistry& fonts = FontRegistry::Instance();
    Outcome<FontChain*> chain = fonts.Find(m_Inputs->font);
    if (!chain.IsSuccess()) {
        Log::Error(std::string(label) + ": " + chain.GetError());
        return m_Result;
    }
    m_Result =
        TextLayout(*chain.GetValue(), fonts.Atlas()).Lay(m_Inputs->text, m_Inputs->settings, m_Inputs->rect);
    return m_Result;
}

const TextLayoutResult& LabelLayout::Get(Inputs inputs, std::string_view label) {
    return Matches(inputs) ? m_Result : Lay(std::move(inputs), label);
}

}  // namespace engine
