/*
 * Synthesizes a sine tone and encodes it through libsndfile into a byte vector instead of a file
 * on disk. ToneFile opens a virtual file whose callbacks all work on one MemoryFile, feeds it the
 * output of ToneSamples block by block, closes the writer and hands the bytes over. Both functions
 * take the sample rate from FrequencyOf, so the pitch computed here and the rate given to the
 * encoder agree. Equal Tone values give equal samples, so a test can compare decoded audio with
 * ToneSamples.
 */
#include "support/AudioFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace keel::test {

namespace {

// A growing file in memory for libsndfile's virtual writer.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    sf_count_t position = 0;

    static MemoryFile& Of(void* user) { return *static_cast<MemoryFile*>(user); }
    static sf_count_t Length(void* user) { return static_cast<sf_count_t>(Of(user).bytes.size()); }
    // Any other `whence` counts from the start. A target before the start becomes 0; one past the
    // end is kept, and the next Write fills the gap with zeros.
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        MemoryFile& file = Of(user);
        const sf_count_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? Length(user) : 0;
        file.position = std::max<sf_count_t>(0, base + offset);
        return file.position;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* user) {
        MemoryFile& file = Of(user);
        // Past the end the difference is negative and clamps to 0, so the read gives nothing. With
        // 100 bytes, position 90 and count 64, it gives 10.
        const sf_count_t taken = std::clamp<sf_count_t>(Length(user) - file.position, 0, count);
        std::copy_n(file.bytes.data() + file.position, taken, static_cast<std::uint8_t*>(out));
        file.position += taken;
        return taken;
    }
    static sf_count_t Write(const void* in, sf_count_t count, void* user) {
        MemoryFile& file = Of(user);
        // A write may land inside the existing bytes, as when a header is completed later, so the
        // size only ever grows: of 100 bytes, 4 written at 40 leave 100, and 20 written at 90 make
        // 110.
        const auto end = static_cast<std::size_t>(file.position + count);
        file.bytes.resize(std::max(file.bytes.size(), end));
        std::copy_n(static_cast<const std::uint8_t*>(in), count, file.bytes.data() + file.position);
        file.position += count;
        return count;
    }
    static sf_count_t Tell(void* user) { return Of(user).position; }
};

int FormatOf(ToneCodec codec) {
    switch (codec) {
        case ToneCodec::Wav:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case ToneCodec::Flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case ToneCodec::Vorbis:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case ToneCodec::Opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case ToneCodec::Mp3:
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

// Opus accepts only a few fixed rates, and 44100 is not among them.
int FrequencyOf(const Tone& tone) {
    return tone.codec == ToneCodec::Opus ? 48000 : tone.frequency;
}

}  // namespace

std::vector<float> ToneSamples(const Tone& tone) {
    // Seed 1 gives 260 Hz and a phase of 0.1. The pitch stays within 220 to 860 Hz, and seeds 527
    // (17 * 31) apart give the same signal.
    const double pitch = 220.0 + 40.0 * (tone.seed % 17);
    const double phase = 0.1 * (tone.seed % 31);
    std::vector<float> samples(static_cast<std::size_t>(tone.frames * tone.channels));
    for (std::int64_t frame = 0; frame < tone.frames; ++frame) {
        const double t = static_cast<double>(frame) / FrequencyOf(tone);
        for (int channel = 0; channel < tone.channels; ++channel) {
            // Each channel has its own multiple of the pitch, 260 and 520 Hz for seed 1 in stereo,
            // so swapped channels can be told apart.
            samples[static_cast<std::size_t>(frame * tone.channels + channel)] = static_cast<float>(
                0.5 * std::sin(2.0 * std::numbers::pi * pitch * (channel + 1) * t + phase));
        }
    }
    return samples;
}

std::vector<std::uint8_t> ToneFile(const Tone& tone) {
    MemoryFile file;
    SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write,
                     &MemoryFile::Tell};
    SF_INFO info{};
    info.channels = tone.channels;
    info.samplerate = FrequencyOf(tone);
    info.format = FormatOf(tone.codec);
    // The writer calls back into `file` until sf_close, so `file` must stay in place until then.
    SNDFILE* writer = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (writer == nullptr) {
        throw std::runtime_error(std::string("ToneFile: ") + sf_strerror(nullptr));
    }
    const std::vector<float> samples = ToneSamples(tone);
    // In blocks: the Vorbis encoder fails on one write of a whole minute.
    constexpr sf_count_t kBlock = 4096;
    sf_count_t written = 0;
    for (sf_count_t at = 0; at < tone.frames; at += kBlock) {
        // The last block is shorter: 4410 frames go out as 4096 and 314.
        const sf_count_t count = std::min(kBlock, tone.frames - at);
        written += sf_writef_float(writer, samples.data() + at * tone.channels, count);
    }
    // Closing flushes what the encoder still holds and completes the file, so the bytes are whole
    // only from here on. It also comes before the check, so that the throw does not leak the
    // writer.
    sf_close(writer);
    if (written != tone.frames) {
        throw std::runtime_error("ToneFile: wrote " + std::to_string(written) + " frames");
    }
    // A member of a local is not moved implicitly; without std::move the whole file would be
    // copied.
    return std::move(file.bytes);
}

std::string_view ToneCodecName(ToneCodec codec) {
    switch (codec) {
        case ToneCodec::Wav:
            return "wav";
        case ToneCodec::Flac:
            return "flac";
        case ToneCodec::Vorbis:
            return "vorbis";
        case ToneCodec::Opus:
            return "opus";
        case ToneCodec::Mp3:
            return "mp3";
    }
    return "?";
}

}  // namespace keel::test
