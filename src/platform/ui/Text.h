#pragma once

#include <cstdint>
#include <string>

#include "platform/scene/Component.h"

namespace engine {

// A text label. `text` is kept exactly as set, rich-text markup included; a renderer that draws
// markup reads it as it is, a terminal reads PlainText(). Main thread only.
//
// Rich-text markup, when `supportRichText` is on, is RichText's (platform/text): <b>, <i>,
// <size=N> (1..512 px) and <color=NAME> or <color=#RRGGBB[AA]>, each closed by </b>, </i>, </size>,
// </color>. Anything else between angle brackets is ordinary text ("a < b", "vector<int>").
class Text final : public Component {
public:
    std::string text;
    bool supportRichText = true;
    int32_t fontSize = 14;

    // `text` without its markup; `text` itself when rich text is off.
    std::string PlainText() const;
};

}  // namespace engine
