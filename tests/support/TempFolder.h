#pragma once

#include <filesystem>

namespace keel::test {

// A fresh folder under $TMPDIR (or /tmp) that lives exactly as long as this object: the destructor
// removes it with everything inside. Move-only; a moved-from folder owns nothing and removes nothing.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();

    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_Path; }

private:
    void Remove() noexcept;

    std::filesystem::path m_Path;
};

}  // namespace keel::test
