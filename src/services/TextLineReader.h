#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace GameDll {

// Reads a table file's text line by line. Lines end at LF, CR or CR LF, and the ending is not part
// of the line; a final ending gives no extra empty line. A UTF-8 byte-order mark at the start is
// skipped. The lines are views into `text`, which must outlive them.
class TextLineReader {
public:
    // Throws std::runtime_error for a UTF-16 or UTF-32 byte-order mark: tables are UTF-8 only.
    explicit TextLineReader(std::string_view text);

    // The next line, or nothing at the end of the text.
    std::optional<std::string_view> ReadLine();

    // For a caller that finds the line ends itself: the text from the next line on (empty at the
    // end), and a step past the next line, given its length, and its ending.
    std::string_view Rest() const;
    void SkipLine(std::size_t length);

    // About how many lines are left, to reserve room by: the LF characters left (or the CR
    // characters when there is no LF), plus a last line without an ending. Exact unless one text
    // mixes the kinds of line ending.
    std::size_t RemainingLinesEstimate() const;

private:
    std::string_view m_Text;
    std::size_t m_Position = 0;
};

}  // namespace GameDll
