/*
 * Answers how many bytes can still be written at a folder, and how many are lacking for a given
 * size. Available asks the installed query if there is one, else the filesystem; Shortfall builds
 * on it and adds a margin. A ScopedQuery swaps the process-wide query for its lifetime.
 */
#include "platform/files/FreeSpace.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace engine {

namespace {

std::mutex g_QueryMutex;  // guards the query
FreeSpace::Query& CurrentQuery() {
    static FreeSpace::Query query;
    return query;
}

}  // namespace

Outcome<std::uint64_t> FreeSpace::Available(const std::filesystem::path& folder) {
    // Copied under the lock but called outside it, so a slow query holds up no other thread.
    Query query;
    {
        std::lock_guard lock(g_QueryMutex);
        query = CurrentQuery();
    }
    return query ? query(folder) : AskFilesystem(folder);
}

std::uint64_t FreeSpace::Shortfall(const std::filesystem::path& folder, std::uint64_t bytes) {
    const Outcome<std::uint64_t> available = Available(folder);
    // Unknown free space counts as no shortfall, so a failed query does not stop the caller.
    if (!available.IsSuccess()) {
        return 0;
    }
    const std::uint64_t needed = bytes + kMarginBytes;
    // Compared first because the unsigned difference would wrap: 500 needed with 300 available
    // gives 200, the reverse gives 0.
    return needed > available.GetValue() ? needed - available.GetValue() : 0;
}

Outcome<std::uint64_t> FreeSpace::AskFilesystem(const std::filesystem::path& folder) {
    std::filesystem::path existing = folder.empty() ? std::filesystem::path(".") : folder;
    std::error_code error;
    // The folder may not exist yet, so its nearest existing ancestor is asked: "a/b" falls back to
    // "a", then to ".". An absolute path stops at the root.
    while (!std::filesystem::exists(existing, error) && existing.has_relative_path()) {
        existing = existing.parent_path().empty() ? std::filesystem::path(".") : existing.parent_path();
    }
    struct statvfs status {};
    if (::statvfs(existing.c_str(), &status) != 0) {
        return Failure{"cannot ask the free space of " + existing.string() + ": " + std::strerror(errno)};
    }
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are
    // widened before multiplying.
    return static_cast<std::uint64_t>(status.f_bavail) * static_cast<std::uint64_t>(status.f_frsize);
}

FreeSpace::ScopedQuery::ScopedQuery(Query query) {
    std::lock_guard lock(g_QueryMutex);
    m_Previous = std::exchange(CurrentQuery(), std::move(query));
}

// Restores what the constructor found, so nested scopes must end in reverse order.
FreeSpace::ScopedQuery::~ScopedQuery() {
    std::lock_guard lock(g_QueryMutex);
    CurrentQuery() = std::move(m_Previous);
}

}  // namespace engine
