#include "apps/publish/PublishFiles.h"

#include <system_error>

#include "platform/core/Exception.h"
#include "platform/files/InputFile.h"

namespace keel::publish {

std::vector<std::uint8_t> PublishFiles::Read(const std::filesystem::path& file) {
    engine::Outcome<std::vector<std::uint8_t>> bytes = engine::InputFile::ReadBytes(file);
    if (!bytes.IsSuccess()) {
        throw engine::Exception(bytes.GetError());
    }
    return std::move(bytes).TakeValue();
}

engine::Sha256Digest::Value PublishFiles::Sha256(const std::filesystem::path& file) {
    return engine::Sha256Digest::OfBytes(Read(file));
}

void PublishFiles::CreateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw engine::Exception(folder.string() + ": cannot be created (" + error.message() + ")");
    }
}

void PublishFiles::CreateFolderFor(const std::filesystem::path& file) {
    if (file.has_parent_path()) {
        CreateFolder(file.parent_path());
    }
}

}  // namespace keel::publish
