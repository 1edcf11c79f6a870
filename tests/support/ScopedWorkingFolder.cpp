#include "support/ScopedWorkingFolder.h"

namespace keel::test {

ScopedWorkingFolder::ScopedWorkingFolder(const std::filesystem::path& folder)
    : m_Previous(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

ScopedWorkingFolder::~ScopedWorkingFolder() {
    std::filesystem::current_path(m_Previous);
}

}  // namespace keel::test
