// The table loader's line reader and field scanner on any text: lines hold no line ending, rows have
// one field more than the commas outside quotes, and the vector block matcher agrees with the
// portable one that machines without a vector unit run.

#include <memory_resource>
#include <optional>
#include <stdexcept>
#include <string>

#include "FuzzTarget.h"
#include "services/ByteBlocks.h"
#include "services/CavParser.h"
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
        CheckRow(*line, parser.GetStringMemories(*line));
        ++lines;
    }
    Require(!oneKindOfEnding || estimate == lines, "a line estimate off for a text with one kind of ending");
    return 0;
}
