#pragma once

#include <cstdint>

#include "platform/math/Color32.h"

namespace engine {

// Where lines sit in the rectangle: 0 UpperLeft, 1 UpperCenter, 2 UpperRight, 3 MiddleLeft, ...,
// 8 LowerRight. A number outside 0..8 (from a document) lays out as UpperLeft.
enum class TextAnchor : int32_t {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

enum class HorizontalWrapMode : int32_t { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode : int32_t { Truncate = 0, Overflow = 1 };
enum class FontStyle : int32_t { Normal = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

// How a label lays out its text. The font size is clamped to the markup's 1..512 px.
struct TextSettings {
    int32_t fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    bool richText = true;
    Color32 color{255, 255, 255, 255};
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    // Multiplies the distance from one line to the next.
    float lineSpacing = 1.0f;

    friend bool operator==(const TextSettings&, const TextSettings&) = default;
};

}  // namespace engine
