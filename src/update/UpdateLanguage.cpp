#include "update/UpdateLanguage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "boot/MonoTool.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatError.h"
#include "platform/core/Log.h"
#include "platform/core/UniqueFd.h"
#include "platform/core/Utf8.h"
#include "platform/host/BuiltinResources.h"
#include "platform/scene/World.h"

namespace {

constexpr std::string_view kLanguageFile = "c_language.csv";
constexpr std::string_view kPatchedSuffix = ".bytes";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kHeaderLines = 4;
constexpr size_t kRequiredFields = 3;

// The lines of one copy of the language file, headers dropped, and where they came from.
struct CollectedLines {
    std::string source;
    std::vector<std::string> lines;
};

std::string DecodedText(std::string_view bytes) {
    std::string text = engine::Utf8::Repair(bytes);
    if (text.starts_with(kByteOrderMark)) {
        text.erase(0, kByteOrderMark.size());
    }
    return text;
}

struct FileBytes {
    std::string bytes;
    bool complete = false;
};

// Everything that could be read of `file`; `complete` is false when opening or reading failed.
FileBytes ReadFileBytes(const std::filesystem::path& file) {
    FileBytes read;
    const engine::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.IsOpen()) {
        return read;
    }
    std::array<char, 16384> buffer{};
    while (true) {
        const ssize_t count = ::read(descriptor.Get(), buffer.data(), buffer.size());
        if (count > 0) {
            read.bytes.append(buffer.data(), static_cast<size_t>(count));
        } else if (count == 0) {
            read.complete = true;
            return read;
        } else if (errno != EINTR) {
            return read;
        }
    }
}

// Lines ending at LF, CR or CR LF; a final ending gives no empty line after it. When the text was
// cut short by a read failure, the unfinished last line is not a line.
std::vector<std::string> SplitLines(std::string_view text, bool complete) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' || text[at] == '\r') {
            lines.emplace_back(text.substr(start, at - start));
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
                ++at;
            }
            start = at + 1;
        }
    }
    if (complete && start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

std::vector<std::string> WithoutHeaders(std::vector<std::string> lines) {
    lines.erase(lines.begin(),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(kHeaderLines, lines.size())));
    return lines;
}

CollectedLines ReadPatchedCopy(const std::filesystem::path& file) {
    const FileBytes read = ReadFileBytes(file);
    return {file.string(), WithoutHeaders(SplitLines(DecodedText(read.bytes), read.complete))};
}

CollectedLines ReadBuiltinCopy() {
    const std::optional<std::string> bytes = engine::World::Instance().GetResources().Load(kLanguageFile);
    const std::string source = fmt::format("built-in {}", kLanguageFile);
    if (!bytes) {
        throw engine::Exception(
            fmt::format("[UpdateLanguage] no {}: neither a patched copy nor a built-in one", kLanguageFile));
    }
    std::string text = DecodedText(*bytes);
    std::erase(text, '\r');
    std::vector<std::string> pieces;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (pieces.size() < kHeaderLines) {
        throw engine::FormatError(
            fmt::format("[UpdateLanguage] {}: {} line(s), fewer than the {} header lines", source,
                        pieces.size(), kHeaderLines));
    }
    return {source, WithoutHeaders(std::move(pieces))};
}

// The persistent path's copy, when a file (not a folder) is there.
std::optional<std::filesystem::path> PatchedCopy() {
    const std::string& root = KSN::MonoTool::GetPersistentPath();
    if (root.empty()) {
        return std::nullopt;
    }
    std::filesystem::path file = root + std::string(kLanguageFile) + std::string(kPatchedSuffix);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
        return std::nullopt;
    }
    return file;
}

// "a""b" -> a"b, scanning left to right, so four quotes become two.
std::string MergeDoubledQuotes(std::string_view line) {
    std::string merged;
    merged.reserve(line.size());
    for (size_t at = 0; at < line.size(); ++at) {
        merged += line[at];
        if (line[at] == '"' && at + 1 < line.size() && line[at + 1] == '"') {
            ++at;
        }
    }
    return merged;
}

// Splits at every comma, then joins pieces again while the field so far has an odd number of
// quotes: that comma was inside a quoted field. A field with an even count that starts and ends with
// a quote loses those two. A quote left open at the end of the line swallows the rest, which is
// dropped.
std::vector<std::string> SplitFields(std::string_view line) {
    const std::string merged = MergeDoubledQuotes(line);
    std::vector<std::string> fields;
    std::string field;
    int32_t quotes = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = merged.find(',', start);
        const bool last = comma == std::string::npos;
        const std::string_view piece =
            std::string_view(merged).substr(start, last ? std::string::npos : comma - start);
        field += piece;
        quotes += UpdateLanguage::_getDoubleQuotaCount(piece);
        if (quotes % 2 == 0) {
            if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
                field = field.substr(1, field.size() - 2);
            }
            fields.push_back(std::move(field));
            field.clear();
            quotes = 0;
        } else if (!last) {
            field += ',';
        }
        if (last) {
            return fields;
        }
        start = comma + 1;
    }
}

}  // namespace

void UpdateLanguage::Init() {
    if (const std::optional<std::filesystem::path> patched = PatchedCopy()) {
        try {
            const CollectedLines collected = ReadPatchedCopy(*patched);
            AddRecords(collected.lines, collected.source);
            return;
        } catch (const engine::FormatError& error) {
            // Only a later patch can repair the file: the screen must still come up to fetch it.
            engine::Log::Error(fmt::format("{}; the built-in copy is used instead", error.what()));
        }
    }
    const CollectedLines collected = ReadBuiltinCopy();
    AddRecords(collected.lines, collected.source);
}

void UpdateLanguage::AddRecords(const std::vector<std::string>& lines, const std::string& source) {
    m_Texts.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty()) {
            AddRecord(lines[i], source, kHeaderLines + i + 1);
        }
    }
}

void UpdateLanguage::UnInit() {
    m_Texts.clear();
}

std::string UpdateLanguage::get_text(std::string_view key) const {
    const auto found = m_Texts.find(key);
    return found == m_Texts.end() ? std::string() : found->second.Ch;
}

bool UpdateLanguage::_isOddDoubleQuota(std::string_view str) {
    return _getDoubleQuotaCount(str) % 2 != 0;
}

int32_t UpdateLanguage::_getDoubleQuotaCount(std::string_view str) {
    return static_cast<int32_t>(std::count(str.begin(), str.end(), '"'));
}

void UpdateLanguage::AddRecord(std::string_view line, const std::string& source, size_t lineNumber) {
    std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < kRequiredFields) {
        throw engine::FormatError(fmt::format("[UpdateLanguage] {} line {}: {} field(s), fewer than {}",
                                              source, lineNumber, fields.size(), kRequiredFields));
    }
    if (m_Texts.contains(fields[0])) {
        throw engine::FormatError(
            fmt::format("[UpdateLanguage] {} line {}: the key \"{}\" again", source, lineNumber, fields[0]));
    }
    std::string key = fields[0];
    m_Texts.emplace(std::move(key), LanCol{std::move(fields[0]), std::move(fields[1]), std::move(fields[2])});
}
