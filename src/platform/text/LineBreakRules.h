#pragma once

namespace engine {

// Where a wrapped line may end between two code points: after a space, after '-', before and
// after a CJK ideograph or kana (CJK text has no spaces), but never before CJK closing punctuation
// (，。！？、；：」』）》 and their kin stay on the line of the character they close) and never after
// CJK opening punctuation (「『（《 stay with what they open). Stateless.
class LineBreakRules {
public:
    static bool IsCjkLetter(char32_t codePoint);
    static bool IsCjkClosing(char32_t codePoint);
    static bool IsCjkOpening(char32_t codePoint);
    static bool IsSpace(char32_t codePoint);

    // True when a line may end after `before` with `after` starting the next one.
    static bool CanBreakBetween(char32_t before, char32_t after);
};

}  // namespace engine
