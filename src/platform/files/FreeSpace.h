#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/core/Outcome.h"

namespace engine {

// How much a write below a folder may still put on its filesystem, and the check made before an
// unpack or a download that would otherwise fill the disk to its last block before failing: what
// is about to be written, plus a margin for everything else the device writes meanwhile, must fit
// into what is free. The query is a seam, so a test can stand in a small figure for a real disk.
//
// Threads: any. Replacing the query is for tests, while nothing else asks.
class FreeSpace {
public:
    // Kept free beyond what a write needs: the journal, the settings store, the log, other apps.
    static constexpr std::uint64_t kMarginBytes = std::uint64_t{16} << 20;

    using Query = std::function<Outcome<std::uint64_t>(const std::filesystem::path& folder)>;

    // The bytes an unprivileged writer may still use on the filesystem of `folder`, asked of its
    // nearest existing ancestor when the folder is not there yet.
    static Outcome<std::uint64_t> Available(const std::filesystem::path& folder);

    // Bytes missing below `folder` for `bytes` more plus the margin; 0 when they fit. A folder
    // whose space cannot be asked for is not held up here: the writes report their own failure.
    static std::uint64_t Shortfall(const std::filesystem::path& folder, std::uint64_t bytes);

    // Puts `query` in place of the filesystem's answer until the object goes.
    class ScopedQuery {
    public:
        explicit ScopedQuery(Query query);
        ~ScopedQuery();
        ScopedQuery(const ScopedQuery&) = delete;
        ScopedQuery& operator=(const ScopedQuery&) = delete;

    private:
        Query m_Previous;
    };

private:
    static Outcome<std::uint64_t> AskFilesystem(const std::filesystem::path& folder);
};

}  // namespace engine
