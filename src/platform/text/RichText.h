#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Color32.h"

namespace engine {

// How one character is drawn.
struct TextStyle {
    bool bold = false;
    bool italic = false;
    int32_t size = 14;
    Color32 color{255, 255, 255, 255};

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// One code point of a text with the style in effect there; a markup character belongs to a tag
// and is not drawn.
struct StyledCodePoint {
    char32_t codePoint = 0;
    bool isMarkup = false;
    TextStyle style;
};

// The rich-text markup of labels, read in one pass over untrusted text (chat, player names):
// <b>, <i>, <size=N> and <color=NAME> or <color=#RRGGBB[AA]>, closed by </b>, </i>, </size> and
// </color>. What is not one of these is ordinary text: "a < b", "vector<int>", a size outside
// 1..512 px, a tag longer than kMaxTagLength, an opening tag beyond kMaxDepth open tags. A closing
// tag with nothing of its kind open is markup that changes nothing. Stateless; any thread.
class RichText {
public:
    static constexpr int32_t kMinSize = 1;
    static constexpr int32_t kMaxSize = 512;
    static constexpr size_t kMaxDepth = 32;
    static constexpr size_t kMaxTagLength = 24;

    // The code points of `text` (ill-formed UTF-8 repaired first) with their styles; without
    // `richText` every one is ordinary text in `base`.
    static std::vector<StyledCodePoint> Parse(std::string_view text, const TextStyle& base, bool richText);

    // `text` without its markup, as UTF-8.
    static std::string PlainText(std::string_view text);

    // The colour of a markup colour name ("red", "blue", ...); none for a name it does not know.
    static std::optional<Color32> NamedColor(std::string_view name);
};

}  // namespace engine
