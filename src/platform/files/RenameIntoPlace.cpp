#include "platform/files/RenameIntoPlace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace engine {

namespace {

Failure SystemFailure() {
    return Failure{std::strerror(errno)};
}

Outcome<bool> LinkAndUnlink(int folder, const char* from, const char* to) {
    if (::linkat(folder, from, folder, to, 0) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        return SystemFailure();
    }
    // The file has its final name now; a temporary name that cannot be removed only lingers as a
    // second name of it until the sweep.
    ::unlinkat(folder, from, 0);
    return true;
}

}  // namespace

Outcome<bool> RenameIntoPlace::Rename(int folder, const char* from, const char* to, ExistingFiles existing) {
    if (existing == ExistingFiles::Keep) {
        return RenameNoReplace(folder, from, to, &::renameat2);
    }
    if (::renameat(folder, from, folder, to) != 0) {
        return SystemFailure();
    }
    return true;
}

Outcome<bool> RenameIntoPlace::RenameNoReplace(int folder, const char* from, const char* to,
                                               RenameCall renameCall) {
    if (renameCall(folder, from, folder, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        return LinkAndUnlink(folder, from, to);
    }
    return SystemFailure();
}

}  // namespace engine
