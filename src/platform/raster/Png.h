#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Outcome.h"
#include "platform/raster/Image.h"

namespace engine {

// PNG in and out through libpng. Input is untrusted (it arrives in CDN bundles): an image wider or
// taller than kMaxPngSide is refused from its header, before any pixel memory is allocated, and
// ancillary chunks are capped at kMaxPngChunkBytes. Every colour type, bit depth and interlacing
// becomes RGBA8 with straight alpha: palette and transparency chunks are expanded, grey becomes
// RGB, 16-bit channels are scaled (rounded) to 8 bits, and an image without alpha is opaque. The
// stored values are taken as they are: no gamma or colour-profile conversion.
//
// The failures name the file (or what the caller passed as the name) and the reason; a corrupt
// or truncated file is such a failure, never a crash or an exception.
inline constexpr uint32_t kMaxPngSide = 8192;
inline constexpr std::size_t kMaxPngChunkBytes = 8u << 20;
// A file larger than any PNG of kMaxPngSide could reasonably be is refused before it is read.
inline constexpr std::uintmax_t kMaxPngFileBytes = 512u << 20;

Outcome<Image> DecodePng(std::span<const uint8_t> bytes, const std::string& name);
Outcome<Image> ReadPng(const std::filesystem::path& file);

// RGBA8, not interlaced; the same image always gives the same bytes. The image must not be empty
// (PNG has no 0-pixel images): engine::Exception.
std::vector<uint8_t> EncodePng(const Image& image);
Outcome<> WritePng(const Image& image, const std::filesystem::path& file);

}  // namespace engine
