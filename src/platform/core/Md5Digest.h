#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace engine {

// MD5 (RFC 1321) over data fed in pieces, so that a file is digested without holding it in memory.
// One object digests one stream; safe to use from any thread, one thread at a time.
class Md5Digest {
public:
    using Value = std::array<std::uint8_t, 16>;

    // Throws engine::Exception when libcrypto cannot set up the digest.
    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed so far; the object is spent afterwards.
    Value Final();

    static Value OfBytes(std::span<const std::uint8_t> bytes);
    // Streams the file through the digest in blocks. Throws engine::Exception naming the file when
    // it does not exist, cannot be opened or cannot be read; the file is closed however this ends.
    static Value OfFile(const std::filesystem::path& file);
    // 32 lower-case hex digits.
    static std::string ToHex(const Value& value);

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const noexcept;
    };

    std::unique_ptr<evp_md_ctx_st, ContextFree> m_Context;
};

}  // namespace engine
