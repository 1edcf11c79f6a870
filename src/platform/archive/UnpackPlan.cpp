/*
 * Turns an archive's listing into a plan of paths to write, or into a failure for the first entry
 * it can't accept. Each entry passes a check of its kind, then of its path, then of collisions
 * with the entries before it. Only the listing is read here, so a refusal comes before any write.
 */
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

Failure Refusal(const ArchiveEntry& entry, std::string_view why) {
    return {"entry \"" + entry.name + "\" refused: " + std::string(why)};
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
        // A folder listed twice, or listed after a deeper entry implied it, passes: only a file in
        // the same place collides.
        if (item.folder ? m_Files.count(text) != 0 : m_Folders.count(text) != 0) {
            return "its path is both a file and a folder";
        }
        // Checks both orders of a clash: after file "a", entry "a/b" stops here at prefix "a";
        // after "a/b", file "a" is found in m_Folders above.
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

Outcome<UnpackPlan> UnpackPlan::Make(const std::vector<ArchiveEntry>& entries) {
    std::vector<Item> items;
    items.reserve(entries.size());
    PathClaims claims;
    for (const ArchiveEntry& entry : entries) {
        if (const std::string_view problem = KindProblem(entry.kind); !problem.empty()) {
            return Refusal(entry, problem);
        }
        Outcome<SafeEntryPath> path = SafeEntryPath::Parse(entry.name);
        if (!path.IsSuccess()) {
            return Refusal(entry, path.GetError());
        }
        const bool folder = entry.kind == ArchiveEntry::Kind::Folder;
        // Only files are refused here; a folder entry may stand for the target folder itself.
        if (!folder && path.GetValue().IsFolderItself()) {
            return Refusal(entry, "a file without a name");
        }
        Item item{std::move(path).TakeValue(), folder};
        if (const std::string_view collision = claims.Claim(item); !collision.empty()) {
            return Refusal(entry, collision);
        }
        // Each entry adds one item or ends the run, so item i belongs to entry i; ZipArchive
        // indexes both lists alike.
        items.push_back(std::move(item));
    }
    return UnpackPlan(std::move(items));
}

}  // namespace engine
