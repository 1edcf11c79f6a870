#pragma once

#include <cstdint>

#include "platform/math/Vector.h"

// Where a label's layout put one code point of its text: the corners of its quad in the label's
// local space and the line it is on. Markup, white space and line breaks have quads of no area.
struct CharacterQuad {
    engine::Vector2 min;
    engine::Vector2 max;
    int32_t line = 0;

    bool HasArea() const { return max.x > min.x && max.y > min.y; }
};
