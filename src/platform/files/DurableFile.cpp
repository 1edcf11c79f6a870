/*
 * Passes the work to TemporaryFile, asking it to replace any existing file, and turns a failed
 * Outcome into an exception.
 */
#include "platform/files/DurableFile.h"

#include "platform/core/Exception.h"
#include "platform/files/TemporaryFile.h"

namespace engine {

void DurableFile::Write(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    if (const Outcome<bool> written = TemporaryFile::WriteAndPlace(file, bytes, ExistingFiles::Replace);
        !written.IsSuccess()) {
        throw Exception(written.GetError());
    }
}

}  // namespace engine
