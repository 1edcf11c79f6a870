/*
 * Writes and reads metadata blobs. Write appends the fields in order and ends with a hash of
 * everything before it. Parse walks the same layout, checking the blob's size before it reads each
 * part, and returns the name and payload only once the hash matches. Parse reports a bad blob as a
 * code; a bad name in Write, or a hash that cannot be computed in either, throws.
 */
#include "platform/modules/AotMetadata.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "platform/core/Exception.h"

namespace engine {

namespace {

// Parse reads at these offsets while Write simply appends, so a change to the order or size of a
// field has to be made in both.
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kNameLengthOffset = 12;
constexpr std::size_t kNameOffset = 14;
constexpr std::size_t kPayloadLengthBytes = 8;
constexpr std::size_t kDigestBytes = 32;
using Digest = std::array<std::uint8_t, kDigestBytes>;

Digest Sha256(std::span<const std::uint8_t> bytes) {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != kDigestBytes) {
        throw Exception("AOT metadata: SHA-256 is unavailable");
    }
    return digest;
}

std::uint64_t ReadLittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    // Goes from the last byte to the first, so the bytes 01 02 give 0x02 and then 0x0201.
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Higher bytes of the value are dropped, so it must fit: Write checks the name's length before
// storing it in two bytes.
void AppendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

bool IsUsableName(std::string_view name) {
    return !name.empty() && name.size() <= std::numeric_limits<std::uint16_t>::max() &&
           name.find('\0') == std::string_view::npos;
}

bool HasMagic(std::span<const std::uint8_t> blob) {
    return blob.size() >= AotMetadata::kMagic.size() &&
           std::equal(AotMetadata::kMagic.begin(), AotMetadata::kMagic.end(), blob.begin());
}

}  // namespace

AotMetadata::AotMetadata(std::string assemblyName, std::vector<std::uint8_t> payload)
    : m_assemblyName(std::move(assemblyName)), m_payload(std::move(payload)) {}

std::variant<AotMetadata, LoadImageErrorCode> AotMetadata::Parse(std::span<const std::uint8_t> blob) {
    if (!HasMagic(blob) || blob.size() < kNameOffset) {
        return LoadImageErrorCode::BAD_IMAGE_FORMAT;
    }
    // A blob of another version stops here, before its lengths are read by this version's layout.
    if (ReadLittleEndian(blob.subspan(kVersionOffset, 4)) != kVersion) {
        return LoadImageErrorCode::UNSUPPORTED_VERSION;
    }
    const std::size_t nameLength = ReadLittleEndian(blob.subspan(kNameLengthOffset, 2));
    const std::size_t payloadLengthOffset = kNameOffset + nameLength;
    // The smallest blob that passes every check has a one-byte name and no payload: 14 + 1 + 8 +
    // 32 = 55 bytes.
    if (blob.size() < payloadLengthOffset + kPayloadLengthBytes + kDigestBytes) {
        return LoadImageErrorCode::BAD_IMAGE_FORMAT;
    }
    const std::size_t payloadOffset = payloadLengthOffset + kPayloadLengthBytes;
    // Compared against what is left rather than summed, so a huge length cannot wrap around.
    const std::uint64_t payloadLength =
        ReadLittleEndian(blob.subspan(payloadLengthOffset, kPayloadLengthBytes));
    // The size check above keeps this subtraction from going below zero. Equality also refuses
    // surplus bytes: 60 bytes with a one-byte name must state a payload of 60 - 23 - 32 = 5.
    if (payloadLength != blob.size() - payloadOffset - kDigestBytes) {
        return LoadImageErrorCode::BAD_IMAGE_FORMAT;
    }
    const auto nameBytes = blob.subspan(kNameOffset, nameLength);
    std::string name(nameBytes.begin(), nameBytes.end());
    if (!IsUsableName(name)) {
        return LoadImageErrorCode::BAD_IMAGE_FORMAT;
    }
    // Hashing comes last, so damage that breaks a length or the name is reported as
    // BAD_IMAGE_FORMAT, not DIGEST_MISMATCH.
    const std::size_t digestOffset = blob.size() - kDigestBytes;
    const Digest digest = Sha256(blob.first(digestOffset));
    if (!std::equal(digest.begin(), digest.end(), blob.begin() + static_cast<std::ptrdiff_t>(digestOffset))) {
        return LoadImageErrorCode::DIGEST_MISMATCH;
    }
    const auto payload = blob.subspan(payloadOffset, payloadLength);
    return AotMetadata(std::move(name), std::vector<std::uint8_t>(payload.begin(), payload.end()));
}

std::vector<std::uint8_t> AotMetadata::Write(std::string_view assemblyName,
                                             std::span<const std::uint8_t> payload) {
    if (!IsUsableName(assemblyName)) {
        throw Exception("AOT metadata: the assembly name must be 1 to 65535 bytes without NUL");
    }
    std::vector<std::uint8_t> blob(kMagic.begin(), kMagic.end());
    blob.reserve(kNameOffset + assemblyName.size() + kPayloadLengthBytes + payload.size() + kDigestBytes);
    AppendLittleEndian(blob, kVersion, 4);
    AppendLittleEndian(blob, assemblyName.size(), 2);
    blob.insert(blob.end(), assemblyName.begin(), assemblyName.end());
    AppendLittleEndian(blob, payload.size(), kPayloadLengthBytes);
    blob.insert(blob.end(), payload.begin(), payload.end());
    // Taken before the digest is appended, so it covers the same bytes that Parse hashes.
    const Digest digest = Sha256(blob);
    blob.insert(blob.end(), digest.begin(), digest.end());
    return blob;
}

}  // namespace engine
