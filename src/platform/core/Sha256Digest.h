#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace engine {

// SHA-256 (FIPS 180-4) over data fed in pieces, so that a download is verified as its chunks arrive
// instead of in a second pass over the whole body. One object digests one stream; safe to use from
// any thread, one thread at a time.
class Sha256Digest {
public:
    using Value = std::array<std::uint8_t, 32>;

    // Throws engine::Exception when libcrypto cannot set up the digest.
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest&) = delete;
    Sha256Digest& operator=(const Sha256Digest&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed so far; the object is spent afterwards.
    Value Final();

    static Value OfBytes(std::span<const std::uint8_t> bytes);
    // 64 lower-case hex digits.
    static std::string ToHex(const Value& value);
    // The value of 64 hex digits in either case; absent for any other text.
    static std::optional<Value> FromHex(std::string_view hex);

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const noexcept;
    };

    std::unique_ptr<evp_md_ctx_st, ContextFree> m_Context;
};

}  // namespace engine
