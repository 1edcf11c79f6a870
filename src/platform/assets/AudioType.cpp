/*
 * Recognises encoded audio by its leading bytes and maps the resulting type to a file suffix or a
 * display name. SniffAudioType compares fixed tags first and falls back to testing an MPEG frame
 * header, since an MP3 stream may begin without a tag. The length is checked before bytes are
 * read, so empty or short input ends as Unknown.
 */
#include "platform/assets/AudioType.h"

namespace engine {

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
    return bytes.size() >= at + tag.size() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data() + at), tag.size()) == tag;
}

// An MPEG audio frame header: the sync, a valid version and layer III, a valid bit-rate index and
// sampling-rate index.
bool IsMpegFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) {
        return false;
    }
    // For FF FB 90 00 this gives version 3, layer 1 (Layer III), bit-rate index 9 and
    // sampling-rate index 0, which passes. Version 1 and sampling rate 3 are reserved, and
    // bit-rate 0 means free format, which is refused too.
    const int version = (bytes[1] >> 3) & 0x03;
    const int layer = (bytes[1] >> 1) & 0x03;
    const int bitRate = bytes[2] >> 4;
    const int samplingRate = (bytes[2] >> 2) & 0x03;
    return version != 1 && layer == 1 && bitRate != 0 && bitRate != 15 && samplingRate != 3;
}

}  // namespace

AudioType SniffAudioType(std::span<const std::uint8_t> bytes) {
    if (StartsWith(bytes, 0, "RIFF") && StartsWith(bytes, 8, "WAVE")) {
        return AudioType::Wav;
    }
    if (StartsWith(bytes, 0, "OggS")) {
        return AudioType::Ogg;
    }
    if (StartsWith(bytes, 0, "fLaC")) {
        return AudioType::Flac;
    }
    if (StartsWith(bytes, 0, "ID3") || IsMpegFrame(bytes)) {
        return AudioType::Mpeg;
    }
    return AudioType::Unknown;
}

std::string_view AudioTypeSuffix(AudioType type) {
    switch (type) {
        case AudioType::Wav:
            return ".wav";
        case AudioType::Ogg:
            return ".ogg";
        case AudioType::Mpeg:
            return ".mp3";
        case AudioType::Flac:
            return ".flac";
        case AudioType::Unknown:
            break;
    }
    return "";
}

std::string_view AudioTypeName(AudioType type) {
    switch (type) {
        case AudioType::Wav:
            return "WAV";
        case AudioType::Ogg:
            return "Ogg";
        case AudioType::Mpeg:
            return "MP3";
        case AudioType::Flac:
            return "FLAC";
        case AudioType::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace engine
