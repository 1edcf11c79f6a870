#include "services/TextLineReader.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "services/ByteBlocks.h"

namespace GameDll {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";
constexpr std::string_view kUtf32BigMark{"\x00\x00\xFE\xFF", 4};

std::size_t Count(std::string_view text, char value) {
    std::size_t count = 0;
    for (std::size_t block = 0; block < text.size(); block += ByteBlocks::kWideSize) {
        count +=
            static_cast<std::size_t>(std::popcount(ByteBlocks::MatchWide(text, block, value, value).first));
    }
    return count;
}

}  // namespace

TextLineReader::TextLineReader(std::string_view text) : m_Text(text) {
    // The UTF-16 little-endian mark also opens the UTF-32 little-endian one.
    if (text.starts_with(kUtf16LittleMark) || text.starts_with(kUtf16BigMark) ||
        text.starts_with(kUtf32BigMark)) {
        throw std::runtime_error("the text is not UTF-8 (its byte-order mark names UTF-16 or UTF-32)");
    }
    if (text.starts_with(kUtf8Mark)) {
        m_Position = kUtf8Mark.size();
    }
}

std::optional<std::string_view> TextLineReader::ReadLine() {
    if (m_Position >= m_Text.size()) {
        return std::nullopt;
    }
    const std::size_t end = ByteBlocks::FindEither(m_Text, m_Position, '\n', '\r');
    const std::string_view line = m_Text.substr(m_Position, end - m_Position);
    SkipLine(line.size());
    return line;
}

std::string_view TextLineReader::Rest() const {
    return m_Text.substr(std::min(m_Position, m_Text.size()));
}

void TextLineReader::SkipLine(std::size_t length) {
    const std::size_t end = m_Position + length;
    const bool crLf = end + 1 < m_Text.size() && m_Text[end] == '\r' && m_Text[end + 1] == '\n';
    m_Position = end + (crLf ? 2 : 1);
}

std::size_t TextLineReader::RemainingLinesEstimate() const {
    const std::string_view rest = Rest();
    const std::size_t lineFeeds = Count(rest, '\n');
    const std::size_t endings = lineFeeds != 0 ? lineFeeds : Count(rest, '\r');
    const bool unendedLastLine = !rest.empty() && rest.back() != '\n' && rest.back() != '\r';
    return endings + (unendedLastLine ? 1 : 0);
}

}  // namespace GameDll
