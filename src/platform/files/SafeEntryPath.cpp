/*
 * Turns an archive entry name into a list of plain segments, or says why it is refused. Parse
 * checks the raw name as a whole, splits it at '/' and hands the kept segments to the private
 * constructor, which joins them into the text once; the accessors only read what was built there.
 */
#include "platform/files/SafeEntryPath.h"

#include <algorithm>
#include <utility>

namespace engine {

namespace {

bool IsDriveLetter(std::string_view segment) {
    if (segment.size() < 2 || segment[1] != ':') {
        return false;
    }
    const char letter = segment[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// The reason the raw name is refused before it is split, or empty.
std::string_view RawNameProblem(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) {
        return "a NUL character";
    }
    if (name.find('\\') != std::string_view::npos) {
        return "a backslash";
    }
    if (name.starts_with('/')) {
        return "an absolute path";
    }
    return {};
}

}  // namespace

Outcome<SafeEntryPath> SafeEntryPath::Parse(std::string_view entryName) {
    if (const std::string_view problem = RawNameProblem(entryName); !problem.empty()) {
        return Failure{std::string(problem)};
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    // For "a/b", `end` is 1 and then 3, where npos is clamped to the size; `start` becomes 4 and
    // the loop ends.
    while (start <= entryName.size()) {
        const std::size_t end = std::min(entryName.find('/', start), entryName.size());
        const std::string_view segment = entryName.substr(start, end - start);
        if (segment == "..") {
            return Failure{"a \"..\" segment"};
        }
        // Tested until a segment has been kept, so "./C:x" is refused like "C:x", while "a/C:x"
        // passes.
        if (segments.empty() && IsDriveLetter(segment)) {
            return Failure{"a drive letter"};
        }
        if (!segment.empty() && segment != ".") {
            segments.emplace_back(segment);
        }
        start = end + 1;
    }
    return SafeEntryPath(std::move(segments));
}

SafeEntryPath::SafeEntryPath(std::vector<std::string> segments) : m_Segments(std::move(segments)) {
    for (const std::string& segment : m_Segments) {
        if (!m_Text.empty()) {
            m_Text += '/';
        }
        m_Text += segment;
    }
}

std::span<const std::string> SafeEntryPath::ParentSegments() const {
    const std::span<const std::string> all(m_Segments);
    // With no segments, size() - 1 would wrap around to a huge count.
    return all.empty() ? all : all.first(all.size() - 1);
}

std::string_view SafeEntryPath::FileName() const {
    return m_Segments.empty() ? std::string_view() : std::string_view(m_Segments.back());
}

}  // namespace engine
