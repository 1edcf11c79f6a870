#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace engine {

// Owns one open file descriptor and closes it exactly once. Move-only; a moved-from or default
// object owns nothing.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) noexcept : m_Descriptor(descriptor) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_Descriptor; }
    bool IsOpen() const { return m_Descriptor >= 0; }
    // Closes now and reports whether close succeeded: some filesystems report a failed write only
    // there. errno holds the reason on false.
    bool Close();
    // Gives the descriptor up without closing it, for a descriptor that must stay open for good.
    int Release() noexcept { return std::exchange(m_Descriptor, -1); }

    // Writes all of `bytes` to `descriptor`, through short writes and interruptions. False, with
    // the reason in errno, when a write fails.
    static bool WriteAll(int descriptor, std::span<const std::uint8_t> bytes);

private:
    int m_Descriptor = -1;
};

}  // namespace engine
