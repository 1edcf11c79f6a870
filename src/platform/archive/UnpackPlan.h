#pragma once

#include <vector>

#include "platform/archive/ArchiveEntry.h"
#include "platform/core/Outcome.h"
#include "platform/files/SafeEntryPath.h"

namespace engine {

// What an unpack will write, decided from the whole listing before anything is written: every
// entry must be a file or a folder with a safe path, and no two entries may claim one path (twice
// the same file, or a file where another entry needs a folder). So the entries of a valid plan are
// independent of each other: unpacking them in any order, on any number of threads, gives the same
// tree, and an archive with one refused entry writes nothing at all. Immutable once made.
class UnpackPlan {
public:
    struct Item {
        SafeEntryPath path;
        bool folder;
    };

    // A failure `entry "NAME" refused: WHY` for the first entry refused in archive order. Links
    // are always refused: a link written by one entry would let a later entry, or a later archive,
    // write through it to anywhere.
    static Outcome<UnpackPlan> Make(const std::vector<ArchiveEntry>& entries);

    // One per entry of the listing, in its order.
    const std::vector<Item>& Items() const { return m_Items; }

private:
    explicit UnpackPlan(std::vector<Item> items) : m_Items(std::move(items)) {}

    std::vector<Item> m_Items;
};

}  // namespace engine
