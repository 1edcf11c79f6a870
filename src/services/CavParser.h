#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/FieldView.h"
#include "services/Row.h"

namespace GameDll {

// Cuts one table line into fields at the commas outside quotes. Part of the table loader.
// The returned row points into its line and into bounds kept in the arena, so the line and the
// arena must outlive it. A field with quote characters is unescaped in the line itself, the fields
// after it moving left over what was dropped (unescaping never lengthens a field), or, for a line
// the caller does not let change, in a copy of the line in the arena. Lines must be shorter than 4 GiB
// (std::length_error otherwise). One parser per loading task: its scratch lists are reused for every line and
// must not be shared between threads.
class CavParser {
public:
    explicit CavParser(std::pmr::memory_resource& arena);

    // The fields of `row`: none for an empty line, otherwise one more than the commas outside quotes.
    // A line with quoted fields is copied into the arena, and its row points into the copy.
    Row GetStringMemories(std::string_view row);
    // The same, but quoted fields are unescaped in place in `row`, and the row points into it.
    Row GetStringMemoriesInPlace(std::span<char> row);

    // The two steps of GetStringMemoriesInPlace, for a caller that looks at the key field before
    // the line may change. Scan finds the fields of `row` and changes nothing; Store unescapes
    // them in `row`, which must be the text just scanned, and stores the bounds.
    void Scan(std::string_view row);
    Row Store(std::span<char> row);
    // As Scan, for the line that opens `text` (up to its first LF or CR, which the line reader ends
    // lines at); returns that line's length.
    std::size_t ScanLine(std::string_view text);

    // Field 0 of the line just scanned, unescaped: a view into the line, or, when it had quotes
    // (FirstFieldHadQuotes), into scratch text that the next Scan overwrites. Empty for an empty line.
    FieldView FirstField();
    bool FirstFieldHadQuotes() const { return !m_QuotedFields.empty() && m_QuotedFields.front() == 0; }

private:
    // Where the scan of one line stands between two commas or quote characters.
    struct ScanState {
        std::uint32_t fields = 0;
        std::size_t resumeAt = 0;
        bool inQuotes = false;
        bool hadQuotes = false;
    };

    template <bool kStopAtLineEnd>
    std::size_t ScanFields(std::string_view text);
    void ScanSeparator(std::string_view row, std::size_t i, ScanState& state);
    void EndField(std::size_t end, ScanState& state);
    void UnescapeInPlace(std::span<char> row);
    Row StoreBounds(const char* line);

    std::pmr::memory_resource& m_Arena;
    std::string_view m_Scanned;
    // The bounds of the line just scanned, laid out as a Row keeps them; room for every field of it.
    std::vector<std::uint32_t> m_Bounds;
    std::vector<std::uint32_t> m_QuotedFields;
    std::string m_FirstField;
};

}  // namespace GameDll
