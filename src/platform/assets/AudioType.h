#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

// The containers of encoded audio that keel reads (AudioDecoder). Unknown asks for the container
// to be recognised from the bytes.
enum class AudioType : std::int32_t {
    Unknown = 0,
    Wav = 1,   // RIFF/WAVE
    Ogg = 2,   // Ogg Vorbis or Ogg Opus
    Mpeg = 3,  // MP3, with or without an ID3 tag in front
    Flac = 4,
};

// The container the bytes start with: "RIFF"...."WAVE", "OggS", "fLaC", "ID3" or an MPEG audio
// frame sync (eleven set bits, layer III); Unknown for anything else.
AudioType SniffAudioType(std::span<const std::uint8_t> bytes);
// ".wav", ".ogg", ".mp3", ".flac"; "" for Unknown.
std::string_view AudioTypeSuffix(AudioType type);
// "WAV", "Ogg", "MP3", "FLAC", "unknown" for messages.
std::string_view AudioTypeName(AudioType type);

}  // namespace engine
