#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/math/Vector.h"
#include "platform/text/TextLayoutResult.h"
#include "ui/CharacterQuad.h"
#include "ui/HyperlinkInfo.h"

// The clickable areas of a label's links, worked out from the quads of its drawn characters
// (character k holds vertices 4k to 4k + 3 of the label's mesh). Each link gets one box per line
// its text is on: a new box starts when a character's line changes, whatever the alignment, so a
// centred link that wraps never gets a box spanning both lines over text that is not the link.
// Characters without area (markup, spaces) add nothing; a link with empty text, or whose first
// vertex lies beyond the mesh (text cut off by the label's size), gets no box. Any thread.
class HyperlinkBoxes {
public:
    static void Build(std::vector<HyperlinkInfo>& links, std::span<const CharacterQuad> characters);
    // The quads of a laid-out label, one per code point up to the first line cut by truncation.
    static std::vector<CharacterQuad> QuadsOf(const engine::TextLayoutResult& layout);

    // The target of the first link, in order, with a box holding `localPoint`; none outside all.
    static std::optional<std::string> Find(const std::vector<HyperlinkInfo>& links,
                                           engine::Vector2 localPoint);
};
