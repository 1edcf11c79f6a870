/*
 * Builds small PNG and WAV files byte by byte, so tests need no files on disk. The helpers append
 * to a growing vector; PNG numbers go in big-endian and WAV numbers little-endian, and PNG chunks
 * are closed with a checksum.
 */
#include "AssetSamples.h"

#include <string_view>

namespace keel::test {

namespace {

// Highest byte first: 512 becomes 00 00 02 00. The cast keeps the low eight bits of each shifted
// value.
void Put32Big(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void Put32Little(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void Put16Little(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutTag(std::vector<std::uint8_t>& out, std::string_view tag) {
    out.insert(out.end(), tag.begin(), tag.end());
}

// The CRC-32 that PNG uses, in its reflected form: bits leave at the low end, and the register
// starts as all ones and is inverted at the end.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
    Put32Big(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so its start is taken after
    // the length is written.
    const std::size_t start = out.size();
    PutTag(out, type);
    out.insert(out.end(), data.begin(), data.end());
    Put32Big(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<std::uint8_t> PngImage(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32Big(header, width);
    Put32Big(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IEND", {});
    return png;
}

std::vector<std::uint8_t> WavFile(std::uint16_t channels, std::uint32_t frequency, std::uint32_t frames) {
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * 2);
    // Two channels and 100 frames give a block of 4 bytes and 400 data bytes. The RIFF size is
    // then 436: 4 for "WAVE", 24 for the format chunk, 8 for the data header, plus the data.
    const std::uint32_t dataSize = frames * blockAlign;
    std::vector<std::uint8_t> wav;
    PutTag(wav, "RIFF");
    Put32Little(wav, 36 + dataSize);
    PutTag(wav, "WAVE");
    PutTag(wav, "fmt ");
    Put32Little(wav, 16);
    Put16Little(wav, 1);
    Put16Little(wav, channels);
    Put32Little(wav, frequency);
    Put32Little(wav, frequency * blockAlign);
    Put16Little(wav, blockAlign);
    Put16Little(wav, 16);
    PutTag(wav, "data");
    Put32Little(wav, dataSize);
    for (std::uint32_t i = 0; i < dataSize; ++i) {
        wav.push_back(static_cast<std::uint8_t>(i % 256));
    }
    return wav;
}

}  // namespace keel::test
