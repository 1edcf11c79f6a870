#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/math/Rect.h"
#include "platform/text/TextLayoutResult.h"
#include "platform/text/TextSettings.h"

namespace engine {

// The text layout a label keeps, with what it was made from, so the label lays its text out again
// only when the text, the font, the settings or the rectangle changed. Fonts come from
// FontRegistry; a font that cannot be had gives an empty layout and an error line naming the
// label. Main thread only.
class LabelLayout {
public:
    struct Inputs {
        std::string text;
        std::string font;
        TextSettings settings;
        Rect rect;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    bool Matches(const Inputs& inputs) const { return m_Inputs && *m_Inputs == inputs; }
    // Lays the text out now, whatever was kept.
    const TextLayoutResult& Lay(Inputs inputs, std::string_view label);
    // The kept layout when it matches, else a new one.
    const TextLayoutResult& Get(Inputs inputs, std::string_view label);
    const TextLayoutResult& Result() const { return m_Result; }

private:
    std::optional<Inputs> m_Inputs;
    TextLayoutResult m_Result;
};

}  // namespace engine
