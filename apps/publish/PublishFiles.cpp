#include "apps/publish/PublishFiles.h"

#include <system_error>

#include "platform/core/Exception.h"
#include "platform/files/InputFile.h"
#include "publisher/RecordSigner.h"
#include "update/RecordSignature.h"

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

std::string PublishFiles::ReadKey(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = Read(file);
    std::string key(bytes.begin(), bytes.end());
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) {
        key.pop_back();
    }
    return key;
}

void PublishFiles::SignRecord(const std::optional<std::string>& keyFile,
                              const std::filesystem::path& record) {
    if (keyFile) {
        engine::RecordSigner::SignBeside(record, ReadKey(*keyFile));
        return;
    }
    const std::filesystem::path stale = RecordSignature::SignatureAddress(record.string());
    std::error_code error;
    if (!std::filesystem::remove(stale, error) && error) {
        throw engine::Exception(stale.string() + ": cannot be removed (" + error.message() + ")");
    }
}

}  // namespace keel::publish
