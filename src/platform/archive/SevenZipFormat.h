#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace engine::sevenzip {

// The numbers of the 7z container that both its reader (SevenZipLayout) and keel-publish's writer
// use: the signature that opens every archive, the size of the header it opens, and the property
// ids of its headers.
constexpr std::array<std::uint8_t, 6> kSignature = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// The signature, the format version, the CRC of the start header and the start header itself
// (offset and size of the next header, and its CRC).
constexpr std::size_t kSignatureHeaderBytes = 32;

enum Property : std::uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kAnti = 0x10,
    kName = 0x11,
    kMTime = 0x14,
    kWinAttributes = 0x15,
    kEncodedHeader = 0x17,
    kDummy = 0x19,
};

}  // namespace engine::sevenzip
