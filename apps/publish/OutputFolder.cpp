#include "apps/publish/OutputFolder.h"

#include <system_error>

#include "platform/core/Exception.h"

namespace keel::publish {

void OutputFolder::Create(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw engine::Exception(folder.string() + ": cannot be created (" + error.message() + ")");
    }
}

void OutputFolder::CreateFor(const std::filesystem::path& file) {
    if (file.has_parent_path()) {
        Create(file.parent_path());
    }
}

}  // namespace keel::publish
