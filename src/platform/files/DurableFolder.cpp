/*
 * Makes folder entries durable with fsync on the folder that holds them. CreateMissing notes which
 * folders are absent, creates them, then flushes the parent of each, from the outermost inwards.
 * Failures come back as an Outcome, and the first one ends the work.
 */
#include "platform/files/DurableFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/UniqueFd.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

Failure FolderFailure(const fs::path& folder, std::string_view step, std::string_view reason) {
    return Failure{"cannot " + std::string(step) + " the folder " + folder.string() + ": " +
                   std::string(reason)};
}

}  // namespace

Outcome<> DurableFolder::Flush(const fs::path& folder) {
    // CreateMissing relies on this: the parent path of a relative "data" is empty, and its entry
    // lies in the working folder.
    const fs::path name = folder.empty() ? fs::path(".") : folder;
    const UniqueFd descriptor(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.IsOpen()) {
        return FolderFailure(name, "open", std::strerror(errno));
    }
    return Flush(descriptor.Get(), name);
}

Outcome<> DurableFolder::Flush(int folder, const fs::path& forMessages) {
    if (::fsync(folder) != 0) {
        return FolderFailure(forMessages, "flush", std::strerror(errno));
    }
    return Success();
}

Outcome<> DurableFolder::CreateMissing(const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> missing;
    // Collected before creation, since afterwards new folders look like old ones. The deepest
    // comes first: if only /a exists, /a/b/c yields /a/b/c, then /a/b.
    for (fs::path current = folder; !current.empty() && !fs::exists(current, error);
         current = current.parent_path()) {
        missing.push_back(current);
    }
    if (missing.empty()) {
        return Success();
    }
    if (fs::create_directories(folder, error); error) {
        return FolderFailure(folder, "create", error.message());
    }
    // In reverse, so /a is flushed for b before /a/b is flushed for c.
    for (auto created = missing.rbegin(); created != missing.rend(); ++created) {
        if (Outcome<> flushed = Flush(created->parent_path()); !flushed.IsSuccess()) {
            return flushed;
        }
    }
    return Success();
}

}  // namespace engine
