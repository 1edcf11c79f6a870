#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/core/Outcome.h"
#include "platform/core/UniqueFd.h"
#include "platform/files/ExistingFiles.h"

namespace engine {

// keel's one durable write of a single file: the content goes to a new file of keel's temporary
// scheme (TemporaryName) beside the final path, and Place makes it durable, renames it to the
// final name (RenameIntoPlace) and flushes the folder (DurableFolder). A power loss or a killed
// process leaves the old file or the new one at the final path, never a torn one; at most the
// temporary file stays, for the next start's sweep. DurableFile, AtomicFile and the background
// download's writes are made of it; DurableFileBatch shares its creation and its rename.
//
// Destroying a TemporaryFile that was not placed removes the temporary file. Move-only; one
// thread at a time per object. Failures name the final path, the step and the system's reason.
class TemporaryFile {
public:
    // A new, empty temporary file (permissions 0644) in the folder of `target`, which must exist.
    static Outcome<TemporaryFile> Create(std::filesystem::path target);
    // Creates the file `name` in the open folder `folder`, exclusively, never through a link,
    // with permissions 0644 whatever the umask; the message of a failure is the system's reason.
    static Outcome<UniqueFd> CreateIn(int folder, const std::string& name);
    // The whole write of bytes already in memory: Create, Write and Place.
    static Outcome<bool> WriteAndPlace(const std::filesystem::path& target,
                                       std::span<const std::uint8_t> bytes, ExistingFiles existing);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // Where the content goes until Place.
    const std::filesystem::path& Path() const { return m_Path; }

    Outcome<> Write(std::span<const std::uint8_t> bytes);
    // Lets a writer that opens the file by its path, or renames another file onto it, have it:
    // Place then makes durable whatever is at Path().
    Outcome<> Close();
    // Makes the content durable, gives it the final name, replacing what has it or not as
    // `existing` says, and flushes the folder. False, with the temporary file removed and nothing
    // else changed, when files are kept and something already has the final name.
    Outcome<bool> Place(ExistingFiles existing);

private:
    TemporaryFile(std::filesystem::path target, std::filesystem::path path, UniqueFd file);

    Failure Failed(std::string_view step, std::string_view reason) const;
    Outcome<> FlushContent();

    std::filesystem::path m_Target;
    std::filesystem::path m_Path;
    UniqueFd m_File;
    bool m_Owned = true;  // the temporary file is still this object's to remove
};

}  // namespace engine
