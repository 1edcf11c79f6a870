#include "services/CavParser.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "services/ByteBlocks.h"

namespace GameDll {

namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr std::size_t kInitialFieldCapacity = 64;
// The count, a start per field, and the end: two more entries than fields.
constexpr std::size_t kBoundsBeyondFields = 2;
// Offsets into a line are 32-bit, the end one past the line's length.
constexpr std::size_t kLongestLine = std::numeric_limits<std::uint32_t>::max() - ByteBlocks::kWideSize - 2;

// What is left of a quoted field once its enclosing quotes, if it has both, are dropped.
std::string_view QuotedContent(std::string_view field) {
    if (field.size() >= 2 && field.front() == kQuote && field.back() == kQuote) {
        return field.substr(1, field.size() - 2);
    }
    return field;
}

// Copies `text` to `out` left to right with every doubled quote made single; a lone quote stays.
// `out` may be `text.data()` itself, since the copy never gets ahead of the reading. Returns the
// length written.
std::size_t Unescape(std::string_view text, char* out) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[length++] = text[i];
        if (text[i] == kQuote && i + 1 < text.size() && text[i + 1] == kQuote) {
            ++i;
        }
    }
    return length;
}

}  // namespace

CavParser::CavParser(std::pmr::memory_resource& arena) : m_Arena(arena) {
    m_Bounds.resize(kInitialFieldCapacity + kBoundsBeyondFields);
}

Row CavParser::GetStringMemories(std::string_view row) {
    Scan(row);
    if (m_QuotedFields.empty()) {
        return StoreBounds(row.data());
    }
    auto* copy = static_cast<char*>(m_Arena.allocate(row.size(), 1));
    std::memcpy(copy, row.data(), row.size());
    return Store({copy, row.size()});
}

Row CavParser::GetStringMemoriesInPlace(std::span<char> row) {
    Scan({row.data(), row.size()});
    return Store(row);
}

void CavParser::Scan(std::string_view row) {
    ScanFields<false>(row);
}

std::size_t CavParser::ScanLine(std::string_view text) {
    return ScanFields<true>(text);
}

template <bool kStopAtLineEnd>
std::size_t CavParser::ScanFields(std::string_view text) {
    m_QuotedFields.clear();
    m_Bounds[1] = 0;
    ScanState state;
    std::size_t length = text.size();
    for (std::size_t block = 0; block < length; block += ByteBlocks::kWideSize) {
        if (block >= kLongestLine) {
            throw std::length_error("a table line of 4 GiB or more");
        }
        // A block ends at most kWideSize fields.
        if (m_Bounds.size() < state.fields + ByteBlocks::kWideSize + kBoundsBeyondFields) {
            m_Bounds.resize(2 * m_Bounds.size() + ByteBlocks::kWideSize);
        }
        ByteBlocks::WideMatches matches = ByteBlocks::MatchWide(text, block, kComma, kQuote);
        if constexpr (kStopAtLineEnd) {
            const ByteBlocks::WideMatches endings = ByteBlocks::MatchWide(text, block, '\n', '\r');
            if ((endings.first | endings.second) != 0) {
                const int end = std::countr_zero(endings.first | endings.second);
                const std::uint64_t beforeEnd = (std::uint64_t{1} << end) - 1;
                matches.first &= beforeEnd;
                matches.second &= beforeEnd;
                length = block + static_cast<std::size_t>(end);
            }
        }
        if (matches.second == 0 && !state.inQuotes && !state.hadQuotes && state.resumeAt <= block) {
            // Most lines have no quote character at all: every comma ends a plain field.
            std::uint32_t* const nextStarts = m_Bounds.data() + 2;
            for (std::uint64_t commas = matches.first; commas != 0; commas &= commas - 1) {
                const auto i =
                    static_cast<std::uint32_t>(block) + static_cast<std::uint32_t>(std::countr_zero(commas));
                nextStarts[state.fields++] = i + 1;
            }
            continue;
        }
        for (std::uint64_t separators = matches.first | matches.second; separators != 0;
             separators &= separators - 1) {
            const std::size_t i = block + static_cast<std::size_t>(std::countr_zero(separators));
            if (i >= state.resumeAt) {
                ScanSeparator(text, i, state);
            }
        }
    }
    m_Scanned = text.substr(0, length);
    if (length == 0) {
        m_Bounds[0] = 0;
        return 0;
    }
    EndField(length, state);
    m_Bounds[0] = state.fields;
    return length;
}

// The helpers of the scan are declared inline: as members of a shared library's exported class they
// would otherwise stay calls, which the per-field work cannot afford.
inline void CavParser::ScanSeparator(std::string_view row, std::size_t i, ScanState& state) {
    if (row[i] == kComma) {
        if (!state.inQuotes) {
            EndField(i, state);
        }
    } else if (i + 1 < row.size() && row[i + 1] == kQuote) {
        // A doubled quote leaves the quoting state as it was, inside quotes or outside.
        state.hadQuotes = true;
        state.resumeAt = i + 2;
    } else {
        state.inQuotes = !state.inQuotes;
        state.hadQuotes = true;
    }
}

inline void CavParser::EndField(std::size_t end, ScanState& state) {
    if (state.hadQuotes) {
        m_QuotedFields.push_back(state.fields);
        state.hadQuotes = false;
    }
    m_Bounds[2 + state.fields++] = static_cast<std::uint32_t>(end + 1);
}

Row CavParser::Store(std::span<char> row) {
    if (!m_QuotedFields.empty()) {
        UnescapeInPlace(row);
    }
    return StoreBounds(row.data());
}

void CavParser::UnescapeInPlace(std::span<char> row) {
    // From the first quoted field on, every field moves left over what unescaping dropped before
    // it, so that each field still ends one character before the next one starts. The writing
    // never gets ahead of the reading.
    const std::uint32_t fields = m_Bounds[0];
    const std::uint32_t* quoted = m_QuotedFields.data();
    const std::uint32_t* const quotedEnd = quoted + m_QuotedFields.size();
    std::size_t write = m_Bounds[1 + *quoted];
    for (std::uint32_t field = *quoted; field < fields; ++field) {
        const std::uint32_t start = m_Bounds[1 + field];
        const std::string_view text{row.data() + start, m_Bounds[2 + field] - 1 - start};
        m_Bounds[1 + field] = static_cast<std::uint32_t>(write);
        if (quoted != quotedEnd && *quoted == field) {
            write += Unescape(QuotedContent(text), row.data() + write);
            ++quoted;
        } else {
            std::memmove(row.data() + write, text.data(), text.size());
            write += text.size();
        }
        if (field + 1 < fields) {
            row[write++] = kComma;
        }
    }
    m_Bounds[1 + fields] = static_cast<std::uint32_t>(write + 1);
}

inline Row CavParser::StoreBounds(const char* line) {
    const std::uint32_t fields = m_Bounds[0];
    if (fields == 0) {
        return {};
    }
    const std::size_t entries = fields + 2;
    auto* bounds = static_cast<std::uint32_t*>(
        m_Arena.allocate(entries * sizeof(std::uint32_t), alignof(std::uint32_t)));
    std::memcpy(bounds, m_Bounds.data(), entries * sizeof(std::uint32_t));
    return {line, bounds};
}

FieldView CavParser::FirstField() {
    if (m_Bounds[0] == 0) {
        return {};
    }
    const FieldView raw = m_Scanned.substr(0, m_Bounds[2] - 1);
    if (!FirstFieldHadQuotes()) {
        return raw;
    }
    const std::string_view content = QuotedContent(raw);
    m_FirstField.resize(content.size());
    m_FirstField.resize(Unescape(content, m_FirstField.data()));
    return m_FirstField;
}

}  // namespace GameDll
