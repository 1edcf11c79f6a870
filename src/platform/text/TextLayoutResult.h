#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/Color32.h"
#include "platform/math/Vector.h"

namespace engine {

// One corner of a character's quad in the label's local space (y up), with the glyph's place in
// its atlas page (0..1, (0, 0) at the page's top left).
struct TextVertex {
    Vector2 position;
    Color32 color;
    Vector2 uv;
};

// One code point of the text as laid out. A character drawn with pixels is visible; markup, white
// space, line breaks and glyphs without pixels have a zero-area quad at the pen position. A
// character on a line cut by truncation has no quad: vertexIndex is -1.
struct TextCharacter {
    char32_t character = 0;
    bool isMarkup = false;
    bool isVisible = false;
    int32_t vertexIndex = -1;
    int32_t lineNumber = 0;
    // The face of the font chain the glyph came from and its atlas page (-1 without pixels).
    int32_t faceIndex = 0;
    int32_t atlasPage = -1;
    Vector2 bottomLeft;
    Vector2 topLeft;
    Vector2 topRight;
    Vector2 bottomRight;
};

// A laid-out text: four vertices per code point in text order (bottom left, top left, top right,
// bottom right) up to the first cut line, one entry per code point, and the label's preferred
// size: the widest line unwrapped and the height of every line as wrapped at the given width.
struct TextLayoutResult {
    std::vector<TextVertex> vertices;
    std::vector<TextCharacter> characters;
    // The lines kept (not cut by truncation).
    int32_t lineCount = 0;
    float preferredWidth = 0.0f;
    float preferredHeight = 0.0f;
};

}  // namespace engine
