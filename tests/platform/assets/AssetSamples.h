#pragma once

#include <cstdint>
#include <vector>

namespace keel::test {

// A PNG file of the given size as far as bundles look at it: signature, header chunk (with its
// CRC), an end chunk. Colour type 6 (RGBA), 8 bits.
std::vector<std::uint8_t> PngImage(std::uint32_t width, std::uint32_t height);

// A 16-bit PCM WAV file of `frames` sample frames; sample i of the data is i modulo 256 in every
// byte, so a test can check the PCM bytes came through unchanged.
std::vector<std::uint8_t> WavFile(std::uint16_t channels, std::uint32_t frequency, std::uint32_t frames);

}  // namespace keel::test
