#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Rect.h"

// One link of a label's drawn text: the vertex indices of its text in the label's mesh (four per
// code point of the drawn text), its target, and the areas its characters cover in the label's
// local space, one box per line. A link with empty text has endIndex below startIndex.
struct HyperlinkInfo {
    int32_t startIndex = 0;
    int32_t endIndex = 0;
    std::string name;
    std::vector<engine::Rect> boxes;
};
