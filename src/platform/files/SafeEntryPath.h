#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Outcome.h"

namespace engine {

// The place below an output folder that an archive entry name stands for. Entry names come from
// outside, so only a relative path of plain segments is accepted: whatever is written under a
// SafeEntryPath stays inside the folder it is joined to, on any platform the archive was made on.
// "." and empty segments are dropped ("a//./b" is "a/b"); a name with nothing left is the folder
// itself. Immutable; safe to share between threads.
class SafeEntryPath {
public:
    // A failure saying why for a name that is absolute, starts with a drive letter ("C:", "C:x"),
    // holds a backslash (a separator where the archive was made, or a trick), a NUL, or a ".."
    // segment anywhere (also where it would stay inside, as in "a/../b").
    static Outcome<SafeEntryPath> Parse(std::string_view entryName);

    // None of them empty, "." or "..", and none holds a '/'.
    const std::vector<std::string>& Segments() const { return m_Segments; }
    // All segments but the last; the folder itself for a top-level entry.
    std::span<const std::string> ParentSegments() const;
    // The last segment; empty for the folder itself.
    std::string_view FileName() const;
    // The segments joined with '/', empty for the folder itself; equal paths have equal texts.
    const std::string& Text() const { return m_Text; }
    bool IsFolderItself() const { return m_Segments.empty(); }

private:
    explicit SafeEntryPath(std::vector<std::string> segments);

    std::vector<std::string> m_Segments;
    std::string m_Text;
};

}  // namespace engine
