#pragma once

#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "services/FieldView.h"

namespace GameDll {

// Cuts one table line into fields at the commas outside quotes. Part of the table loader.
// A field without quote characters is a view into the line; a field with them is unescaped into
// the arena, as is the returned field list, so the line and the arena must outlive the row.
// One parser per loading task: its scratch list is reused for every line and must not be shared
// between threads.
class CavParser {
public:
    explicit CavParser(std::pmr::memory_resource& arena);

    // The fields of `row`: none for an empty line, otherwise one more than the commas outside quotes.
    Row GetStringMemories(std::string_view row);

private:
    // Where the scan of one line stands between two commas or quote characters.
    struct ScanState {
        std::size_t fieldStart = 0;
        std::size_t resumeAt = 0;
        bool inQuotes = false;
        bool hadQuotes = false;
    };

    void ScanSeparator(std::string_view row, std::size_t i, ScanState& state);
    void ProcessField(std::string_view fieldMemory, bool hasQuotes);
    FieldView Unescape(std::string_view text);
    Row CopyFields();

    std::pmr::memory_resource& m_Arena;
    std::vector<FieldView> m_Fields;
};

}  // namespace GameDll
