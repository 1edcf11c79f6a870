#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Sha256Digest.h"

namespace keel::publish {

// The files keel-publish reads whole and the folders it writes into. Every failure is an
// engine::Exception naming the path.
class PublishFiles {
public:
    // The whole file, or the words of platform/files/InputFile ("FILE: is a folder, not a file").
    static std::vector<std::uint8_t> Read(const std::filesystem::path& file);
    // The SHA-256 of the whole file, for the records that list an archive; failures as Read().
    static engine::Sha256Digest::Value Sha256(const std::filesystem::path& file);
    // Creates `folder` and whatever it lies in, as needed ("FOLDER: cannot be created (Not a
    // directory)").
    static void CreateFolder(const std::filesystem::path& folder);
    // The same for the folder `file` is written into; nothing for a bare name, which goes into the
    // working folder.
    static void CreateFolderFor(const std::filesystem::path& file);
    // The key of a key file keygen wrote, without its line end.
    static std::string ReadKey(const std::filesystem::path& file);
    // Signs a record just written with the private key in `keyFile` (RECORD.sig beside it); without
    // a key file, removes a RECORD.sig an earlier run left, which no longer matches the record.
    static void SignRecord(const std::optional<std::string>& keyFile, const std::filesystem::path& record);
};

}  // namespace keel::publish
