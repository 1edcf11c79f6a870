#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace keel::test {

// Encoded audio for tests, written by libsndfile's own writers into memory: no audio file is kept
// in the repository. The signal is a tone whose pitch and phase follow `seed`, at half scale.
enum class ToneCodec { Wav, Flac, Vorbis, Opus, Mp3 };

struct Tone {
    ToneCodec codec = ToneCodec::Wav;
    int channels = 2;
    int frequency = 44100;  // Opus is written at 48000 whatever this says
    std::int64_t frames = 4410;
    std::uint32_t seed = 1;
};

std::vector<std::uint8_t> ToneFile(const Tone& tone);
// The float samples ToneFile encodes, interleaved.
std::vector<float> ToneSamples(const Tone& tone);
std::string_view ToneCodecName(ToneCodec codec);

}  // namespace keel::test
