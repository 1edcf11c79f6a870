/*
 * Decides whether a line may break between two neighbouring characters, by sorting them into CJK
 * letters, closing and opening marks, and spaces. CanBreakBetween combines these tests and looks
 * at nothing beyond the two characters.
 */
#include "platform/text/LineBreakRules.h"

#include <algorithm>
#include <array>

namespace engine {

namespace {

constexpr std::array<char32_t, 14> kClosing = {U'，', U'。', U'！', U'？', U'、', U'；', U'：',
                                               U'」', U'』', U'）', U'》', U'〉', U'】', U'…'};
constexpr std::array<char32_t, 6> kOpening = {U'「', U'『', U'（', U'《', U'〈', U'【'};

}  // namespace

bool LineBreakRules::IsCjkLetter(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) ||    // unified ideographs
           (c >= 0x3400 && c <= 0x4DBF) ||    // extension A
           (c >= 0x20000 && c <= 0x3FFFF) ||  // extensions B and later
           (c >= 0xF900 && c <= 0xFAFF) ||    // compatibility ideographs
           (c >= 0x3040 && c <= 0x30FF) ||    // hiragana and katakana
           (c >= 0x31F0 && c <= 0x31FF);      // katakana phonetic extensions
}

bool LineBreakRules::IsCjkClosing(char32_t c) {
    return std::ranges::find(kClosing, c) != kClosing.end();
}

bool LineBreakRules::IsCjkOpening(char32_t c) {
    return std::ranges::find(kOpening, c) != kOpening.end();
}

bool LineBreakRules::IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

bool LineBreakRules::CanBreakBetween(char32_t before, char32_t after) {
    // Prohibitions come first and win: an ideograph followed by 。 stays joined, though the last
    // line would allow a break. Refusing a break before a space puts it after the whole run of
    // spaces.
    if (IsCjkClosing(after) || IsCjkOpening(before) || IsSpace(after)) {
        return false;
    }
    if (IsSpace(before) || before == U'-') {
        return true;
    }
    // Two Latin letters reach this point and get false, so words stay whole.
    return IsCjkLetter(before) || IsCjkClosing(before) || IsCjkLetter(after) || IsCjkOpening(after);
}

}  // namespace engine
