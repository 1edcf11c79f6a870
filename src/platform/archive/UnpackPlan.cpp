#include "platform/archive/UnpackPlan.h"

#include <string_view>
#include <unordered_set>
#include <utility>

namespace engine {

namespace {

std::string_view KindProblem(ArchiveEntry::Kind kind) {
    switch (kind) {
        case ArchiveEntry::Kind::File:
        case ArchiveEntry::Kind::Folder:
            return {};
        case ArchiveEntry::Kind::Symlink:
            return "a symbolic link";
        case ArchiveEntry::Kind::Hardlink:
            return "a hard link";
        case ArchiveEntry::Kind::Other:
            return "neither a file nor a folder";
    }
    return "of an unknown kind";
}

std::string Refusal(const ArchiveEntry& entry, std::string_view why) {
    return "entry \"" + entry.name + "\" refused: " + std::string(why);
}

// Remembers which path each file entry and each folder (named or implied by a deeper entry)
// takes, to find the first entry that collides with an earlier one.
class PathClaims {
public:
    // The collision, or empty.
    std::string_view Claim(const UnpackPlan::Item& item) {
        const std::string& text = item.path.Text();
        if (!item.folder && m_Files.count(text) != 0) {
            return "its path appears twice";
        }
        if (item.folder ? m_Files.count(text) != 0 : m_Folders.count(text) != 0) {
            return "its path is both a file and a folder";
        }
        std::string prefix;
        for (const std::string& segment : item.path.ParentSegments()) {
            prefix += prefix.empty() ? segment : "/" + segment;
            if (m_Files.count(prefix) != 0) {
                return "its path is both a file and a folder";
            }
            m_Folders.insert(prefix);
        }
        (item.folder ? m_Folders : m_Files).insert(text);
        return {};
    }

private:
    std::unordered_set<std::string> m_Files;
    std::unordered_set<std::string> m_Folders;
};

}  // namespace

std::optional<UnpackPlan> UnpackPlan::Make(const std::vector<ArchiveEntry>& entries, std::string& refusal) {
    std::vector<Item> items;
    items.reserve(entries.size());
    PathClaims claims;
    for (const ArchiveEntry& entry : entries) {
        if (const std::string_view problem = KindProblem(entry.kind); !problem.empty()) {
            refusal = Refusal(entry, problem);
            return std::nullopt;
        }
        std::string reason;
        std::optional<SafeEntryPath> path = SafeEntryPath::Parse(entry.name, reason);
        if (!path) {
            refusal = Refusal(entry, reason);
            return std::nullopt;
        }
        const bool folder = entry.kind == ArchiveEntry::Kind::Folder;
        if (!folder && path->IsFolderItself()) {
            refusal = Refusal(entry, "a file without a name");
            return std::nullopt;
        }
        Item item{std::move(*path), folder};
        if (const std::string_view collision = claims.Claim(item); !collision.empty()) {
            refusal = Refusal(entry, collision);
            return std::nullopt;
        }
        items.push_back(std::move(item));
    }
    return UnpackPlan(std::move(items));
}

}  // namespace engine
