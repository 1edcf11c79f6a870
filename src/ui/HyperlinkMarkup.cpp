#include "ui/HyperlinkMarkup.h"

#include <cstdint>

#include <re2/re2.h>

#include "platform/core/Utf8.h"
#include "ui/SaturateToInt32.h"

namespace {

constexpr std::string_view kOpenColor = "<color=blue>";
constexpr std::string_view kCloseColor = "</color>";
constexpr std::string_view kWordJoiner = "\u2060";

const RE2& TagExpression() {
    static const RE2 expression(R"((?s)<a href=([^>\s\v\x{85}\p{Z}]+)>(.*?)(</a>))");
    return expression;
}

// The drawn text and its length in code points, grown piece by piece.
class DrawnText {
public:
    void Append(std::string_view piece) {
        m_text.append(piece);
        m_codePoints += static_cast<int64_t>(engine::Utf8::CodePointCount(piece));
    }
    // The link text with every '<' defused.
    void AppendLinkText(std::string_view linkText) {
        for (size_t begin = 0; begin < linkText.size();) {
            const size_t bracket = linkText.find('<', begin);
            Append(linkText.substr(
                begin, bracket == std::string_view::npos ? std::string_view::npos : bracket + 1 - begin));
            if (bracket == std::string_view::npos) {
                return;
            }
            Append(kWordJoiner);
            begin = bracket + 1;
        }
    }
    int64_t CodePoints() const { return m_codePoints; }
    std::string Take() { return std::move(m_text); }

private:
    std::string m_text;
    int64_t m_codePoints = 0;
};

}  // namespace

HyperlinkMarkup::Output HyperlinkMarkup::Parse(std::string_view text) {
    const std::string repaired = engine::Utf8::Repair(text);
    const std::string_view input = repaired;
    DrawnText drawn;
    Output output;
    re2::StringPiece groups[4];
    size_t position = 0;
    while (TagExpression().Match(input, position, input.size(), RE2::UNANCHORED, groups, 4)) {
        const size_t matchStart = static_cast<size_t>(groups[0].data() - input.data());
        const std::string_view target = groups[1];
        const std::string_view linkText = groups[2];
        drawn.Append(input.substr(position, matchStart - position));
        drawn.Append(kOpenColor);
        HyperlinkInfo link;
        link.name = std::string(target);
        const int64_t start = drawn.CodePoints();
        drawn.AppendLinkText(linkText);
        link.startIndex = SaturateToInt32(start * 4);
        link.endIndex = SaturateToInt32(drawn.CodePoints() * 4 - 1);
        drawn.Append(kCloseColor);
        output.links.push_back(std::move(link));
        position = matchStart + groups[0].size();
    }
    drawn.Append(input.substr(position));
    output.text = drawn.Take();
    return output;
}
