/*
 * Computes MD5 digests through a libcrypto context that the object owns. The constructor prepares
 * the context, Update feeds it and Final takes the result, in that order. OfBytes and OfFile run
 * this sequence on a local object, and OfFile feeds it one block at a time.
 */
#include "platform/core/Md5Digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/HexText.h"
#include "platform/core/UniqueFd.h"

namespace engine {

namespace {

constexpr std::size_t kReadBlockBytes = 256 * 1024;

// Takes the error code as an argument because building the message could overwrite errno.
[[noreturn]] void FailOnFile(const std::filesystem::path& file, const char* action, int error) {
    throw Exception("MD5 of '" + file.string() + "': cannot " + action + ": " + std::strerror(error));
}

}  // namespace

void Md5Digest::ContextFree::operator()(evp_md_ctx_st* context) const noexcept {
    EVP_MD_CTX_free(context);
}

Md5Digest::Md5Digest() : m_Context(EVP_MD_CTX_new()) {
    // If the initialisation fails, the throw still frees the context, as m_Context is already
    // constructed.
    if (!m_Context || EVP_DigestInit_ex(m_Context.get(), EVP_md5(), nullptr) != 1) {
        throw Exception("MD5: cannot set up the digest");
    }
}

Md5Digest::~Md5Digest() = default;

void Md5Digest::Update(std::span<const std::uint8_t> bytes) {
    if (EVP_DigestUpdate(m_Context.get(), bytes.data(), bytes.size()) != 1) {
        throw Exception("MD5: digest update failed");
    }
}

Md5Digest::Value Md5Digest::Final() {
    Value value{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_Context.get(), value.data(), &length) != 1 || length != value.size()) {
        throw Exception("MD5: digest failed");
    }
    return value;
}

Md5Digest::Value Md5Digest::OfBytes(std::span<const std::uint8_t> bytes) {
    Md5Digest digest;
    digest.Update(bytes);
    return digest.Final();
}

Md5Digest::Value Md5Digest::OfFile(const std::filesystem::path& file) {
    const UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.IsOpen()) {
        FailOnFile(file, "open the file", errno);
    }
    Md5Digest digest;
    std::vector<std::uint8_t> block(kReadBlockBytes);
    for (;;) {
        const ssize_t count = ::read(descriptor.Get(), block.data(), block.size());
        // A signal interrupted the read before it delivered data, so it is simply tried again.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            FailOnFile(file, "read the file", errno);
        }
        if (count == 0) {
            // Zero means end of file; an empty file gets here on the first read and yields the
            // digest of no bytes.
            return digest.Final();
        }
        // A read may return less than a full block, so just the bytes it delivered are fed.
        digest.Update(std::span(block.data(), static_cast<std::size_t>(count)));
    }
}

std::string Md5Digest::ToHex(const Value& value) {
    return HexText::Encode(value);
}

}  // namespace engine
