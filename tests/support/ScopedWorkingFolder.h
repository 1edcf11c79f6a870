#pragma once

#include <filesystem>

namespace keel::test {

// Makes `folder` the process's working folder for the object's lifetime, so that a relative path
// resolves inside a folder of the test's own; the previous one is restored after.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder);
    ~ScopedWorkingFolder();
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path m_Previous;
};

}  // namespace keel::test
