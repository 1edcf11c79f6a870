#pragma once

#include "platform/core/Outcome.h"
#include "platform/files/ExistingFiles.h"

namespace engine {

// The last step of every durable write: a finished temporary file takes its final name in the
// same folder, replacing what has that name or never replacing it, as `existing` says.
//
// Never replacing is renameat2 with RENAME_NOREPLACE. Where that answers EINVAL or ENOSYS (older C
// libraries and kernels, filesystems that lack the flag), a hard link to the final name followed
// by removing the temporary name does the same: link never replaces either. A process that ends
// between the two leaves the file in place and its temporary name beside it, a second name of the
// same file, which the next start's sweep removes. Safe from any thread.
class RenameIntoPlace {
public:
    // renameat2's signature, for the call tried first.
    using RenameCall = int (*)(int fromFolder, const char* from, int toFolder, const char* to,
                               unsigned int flags);

    // `from` and `to` are names in `folder` (a descriptor, or AT_FDCWD for paths). True once the
    // file has its final name; false, with nothing changed, when `existing` keeps files and
    // something already has the name.
    static Outcome<bool> Rename(int folder, const char* from, const char* to, ExistingFiles existing);

    // The never-replacing rename through `renameCall` (::renameat2 for Rename), falling back to
    // link and unlink when it answers EINVAL or ENOSYS; a test passes a call answering as an older
    // system does.
    static Outcome<bool> RenameNoReplace(int folder, const char* from, const char* to, RenameCall renameCall);
};

}  // namespace engine
