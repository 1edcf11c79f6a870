#include "services/CavParser.h"

#include <bit>
#include <cstdint>
#include <memory>

#include "services/ByteBlocks.h"

namespace GameDll {

namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr std::size_t kInitialFieldCapacity = 64;

}  // namespace

CavParser::CavParser(std::pmr::memory_resource& arena) : m_Arena(arena) {
    m_Fields.reserve(kInitialFieldCapacity);
}

Row CavParser::GetStringMemories(std::string_view row) {
    if (row.empty()) {
        return {};
    }
    m_Fields.clear();
    ScanState state;
    for (std::size_t block = 0; block < row.size(); block += ByteBlocks::kSize) {
        const ByteBlocks::Matches matches = ByteBlocks::Match(row, block, kComma, kQuote);
        if (matches.second == 0 && !state.inQuotes && !state.hadQuotes && state.resumeAt <= block) {
            // Most lines have no quote character at all: every comma ends a plain field.
            for (std::uint32_t commas = matches.first; commas != 0; commas &= commas - 1) {
                const std::size_t i = block + static_cast<std::size_t>(std::countr_zero(commas));
                m_Fields.push_back(row.substr(state.fieldStart, i - state.fieldStart));
                state.fieldStart = i + 1;
            }
            continue;
        }
        for (std::uint32_t separators = matches.first | matches.second; separators != 0;
             separators &= separators - 1) {
            const std::size_t i = block + static_cast<std::size_t>(std::countr_zero(separators));
            if (i >= state.resumeAt) {
                ScanSeparator(row, i, state);
            }
        }
    }
    ProcessField(row.substr(state.fieldStart), state.hadQuotes);
    return CopyFields();
}

void CavParser::ScanSeparator(std::string_view row, std::size_t i, ScanState& state) {
    if (row[i] == kComma) {
        if (!state.inQuotes) {
            ProcessField(row.substr(state.fieldStart, i - state.fieldStart), state.hadQuotes);
            state.hadQuotes = false;
            state.fieldStart = i + 1;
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

void CavParser::ProcessField(std::string_view fieldMemory, bool hasQuotes) {
    if (!hasQuotes) {
        m_Fields.push_back(fieldMemory);
        return;
    }
    if (fieldMemory.size() >= 2 && fieldMemory.front() == kQuote && fieldMemory.back() == kQuote) {
        fieldMemory = fieldMemory.substr(1, fieldMemory.size() - 2);
    }
    m_Fields.push_back(Unescape(fieldMemory));
}

FieldView CavParser::Unescape(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // Unescaping only ever shortens the text, so its length is enough room.
    auto* out = static_cast<char*>(m_Arena.allocate(text.size(), 1));
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[length++] = text[i];
        if (text[i] == kQuote && i + 1 < text.size() && text[i + 1] == kQuote) {
            ++i;
        }
    }
    return {out, length};
}

Row CavParser::CopyFields() {
    auto* fields =
        static_cast<FieldView*>(m_Arena.allocate(m_Fields.size() * sizeof(FieldView), alignof(FieldView)));
    std::uninitialized_copy(m_Fields.begin(), m_Fields.end(), fields);
    return {fields, m_Fields.size()};
}

}  // namespace GameDll
