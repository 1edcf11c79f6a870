// The table loader's line reader, field scanner and number parsers on any text: lines hold no line
// ending, rows have one field more than the commas outside quotes, the vector block matcher agrees
// with the portable one that machines without a vector unit run, and a whole number short enough
// not to wrap reads as the standard library reads it.

#include <charconv>
#include <memory_resource>
#include <optional>
#include <stdexcept>
#include <string>

#include "FuzzTarget.h"
#include "services/ByteBlocks.h"
#include "services/CavParser.h"
#include "services/DataManager.h"
#include "services/TextLineReader.h"

namespace {

using GameDll::ByteBlocks;
using keel::fuzz::Require;

// The commas outside quotes, one character at a time: a doubled quote leaves the state as it was.
std::size_t CommasOutsideQuotes(std::string_view line) {
    std::size_t commas = 0;
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            ++i;
        } else if (line[i] == '"') {
            inQuotes = !inQuotes;
        } else if (line[i] == ',' && !inQuotes) {
            ++commas;
        }
    }
    return commas;
}

void CheckRow(std::string_view line, GameDll::Row row) {
    if (line.empty()) {
        Require(row.empty(), "fields of an empty line");
        return;
    }
    Require(row.size() == CommasOutsideQuotes(line) + 1,
            "a row whose field count is not its commas plus one");
    if (line.find('"') == std::string_view::npos) {
        std::string joined;
        for (std::size_t i = 0; i < row.size(); ++i) {
            joined.append(i == 0 ? "" : ",").append(row[i]);
        }
        Require(joined == line, "unquoted fields that do not make up their line");
    }
}

// Digits the parsers accumulate without wrapping: nine for an int32_t, eighteen for an int64_t.
// A lone "-" reads as 0 by design.
template <typename Whole>
void CheckWholeNumber(std::string_view field, bool parsed, Whole value, std::size_t safeDigits) {
    const std::size_t digits = field.size() - (field.starts_with('-') ? 1 : 0);
    if (!parsed || digits == 0 || digits > safeDigits) {
        return;
    }
    Whole expected = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), expected);
    Require(error == std::errc() && end == field.data() + field.size() && expected == value,
            "a whole number read otherwise than the standard library reads it");
}

void ParseNumbers(GameDll::Row row) {
    using GameDll::DataManager;
    for (const GameDll::FieldView field : row) {
        std::int32_t small = 0;
        std::int64_t large = 0;
        float single = 0;
        double wide = 0;
        const bool smallParsed = DataManager::FastParseInt(field, small);
        const bool largeParsed = DataManager::FastParseLong(field, large);
        CheckWholeNumber(field, smallParsed, small, 9);
        CheckWholeNumber(field, largeParsed, large, 18);
        (void)DataManager::FastParseFloat(field, single);
        (void)DataManager::FastParseDouble(field, wide);
    }
}

void CheckBlocks(std::string_view text) {
    for (std::size_t block = 0; block + ByteBlocks::kSize <= text.size(); ++block) {
        const ByteBlocks::Matches vector = ByteBlocks::MatchFull(text.data() + block, ',', '"');
        const ByteBlocks::Matches portable = ByteBlocks::MatchFullPortable(text.data() + block, ',', '"');
        Require(vector.first == portable.first && vector.second == portable.second,
                "the block matchers disagree");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = keel::fuzz::Text(data, size);
    CheckBlocks(text);
    std::optional<GameDll::TextLineReader> reader;
    try {
        reader.emplace(text);
    } catch (const std::runtime_error&) {
        return 0;  // a UTF-16 or UTF-32 byte-order mark
    }
    const bool oneKindOfEnding =
        text.find('\r') == std::string_view::npos || text.find('\n') == std::string_view::npos;
    const std::size_t estimate = reader->RemainingLinesEstimate();
    std::size_t lines = 0;
    std::pmr::monotonic_buffer_resource arena;
    GameDll::CavParser parser(arena);
    while (const std::optional<std::string_view> line = reader->ReadLine()) {
        Require(line->find_first_of("\r\n") == std::string_view::npos, "a line holding a line ending");
        const GameDll::Row row = parser.GetStringMemories(*line);
        CheckRow(*line, row);
        ParseNumbers(row);
        ++lines;
    }
    Require(!oneKindOfEnding || estimate == lines, "a line estimate off for a text with one kind of ending");
    return 0;
}
