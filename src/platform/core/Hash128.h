#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// A 128-bit content hash as bundle lists carry it: 32 hex digits. The all-zero value means "no
// hash". A plain value; safe to copy between threads.
class Hash128 {
public:
    constexpr Hash128() = default;

    // 32 hex digits of either case; nullopt for anything else.
    static std::optional<Hash128> Parse(std::string_view hex);
    // The MD5 digest of `bytes`, the hash the publisher writes into bundle lists.
    static Hash128 OfBytes(std::span<const std::uint8_t> bytes);
    static Hash128 OfText(std::string_view text);

    // 32 lower-case hex digits.
    std::string ToString() const;
    // False for the all-zero value.
    bool IsValid() const;

    friend bool operator==(const Hash128&, const Hash128&) = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

}  // namespace engine
