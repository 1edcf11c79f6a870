#include "support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace keel::test {

namespace {

std::filesystem::path TempRoot() {
    const char* tmpDir = std::getenv("TMPDIR");
    return tmpDir != nullptr && *tmpDir != '\0' ? std::filesystem::path(tmpDir) : "/tmp";
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (TempRoot() / "keel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    m_Path = pattern;
}

TempFolder::~TempFolder() {
    Remove();
}

TempFolder::TempFolder(TempFolder&& other) noexcept : m_Path(std::exchange(other.m_Path, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        Remove();
        m_Path = std::exchange(other.m_Path, {});
    }
    return *this;
}

void TempFolder::Remove() noexcept {
    if (m_Path.empty()) {
        return;
    }
    // Symlinks inside are removed, never followed; a destructor has no one to report a failure to.
    std::error_code error;
    std::filesystem::remove_all(m_Path, error);
}

}  // namespace keel::test
