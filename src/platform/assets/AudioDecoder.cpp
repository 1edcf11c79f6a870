/*
 * Decodes audio held in memory to interleaved float samples with libsndfile. Open wraps the bytes
 * in a Source, whose callbacks let the library read them like a file, and accepts the stream only
 * within the channel and frequency limits. The decoder then owns both the Source and the library
 * handle, and Read and Rewind move one shared stream position.
 */
#include "platform/assets/AudioDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace engine {

// The encoded bytes and the read position of libsndfile's virtual file.
struct AudioDecoder::Source {
    Bytes bytes;
    sf_count_t position = 0;

    static Source& Of(void* user) { return *static_cast<Source*>(user); }
    static sf_count_t Length(void* user) { return static_cast<sf_count_t>(Of(user).bytes->size()); }
    // In a file of 100 bytes, offset -10 from SEEK_END lands at 90. Position 100, the end itself,
    // is allowed; 101 returns -1 and leaves the position as it was.
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        Source& source = Of(user);
        const sf_count_t base = whence == SEEK_CUR ? source.position : whence == SEEK_END ? Length(user) : 0;
        const sf_count_t target = base + offset;
        if (target < 0 || target > Length(user)) {
            return -1;
        }
        source.position = target;
        return target;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* user) {
        Source& source = Of(user);
        const sf_count_t available = std::max<sf_count_t>(0, Length(user) - source.position);
        // A read near the end is cut short: at position 90 of 100, a request for 20 bytes copies
        // 10, and the next one returns 0.
        const sf_count_t taken = std::clamp<sf_count_t>(count, 0, available);
        std::copy_n(source.bytes->data() + source.position, taken, static_cast<std::uint8_t*>(out));
        source.position += taken;
        return taken;
    }
    // The file is opened with SFM_READ, so this callback only fills its slot and accepts no bytes.
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* user) { return Of(user).position; }
};

namespace {

std::string Described(const AudioFormat& format) {
    return std::to_string(format.channels) + " channels at " + std::to_string(format.frequency) + " Hz";
}

}  // namespace

Outcome<std::unique_ptr<AudioDecoder>> AudioDecoder::Open(Bytes encoded) {
    // The library keeps the raw Source pointer, so the Source lives on the heap, where its address
    // survives the move into the decoder.
    auto source = std::make_unique<Source>(Source{std::move(encoded)});
    SF_VIRTUAL_IO io{&Source::Length, &Source::Seek, &Source::Read, &Source::Write, &Source::Tell};
    SF_INFO info{};
    SNDFILE* file = nullptr;
    {
        // A failed open leaves its reason in libsndfile's one process-wide error, so opens on
        // several pool workers take turns until the reason is read.
        static std::mutex opening;
        const std::lock_guard lock(opening);
        file = sf_open_virtual(&io, SFM_READ, &info, source.get());
        if (file == nullptr) {
            return Failure{std::string("not a readable audio file: ") + sf_strerror(nullptr)};
        }
    }
    const AudioFormat format{info.channels, info.samplerate, std::max<sf_count_t>(0, info.frames)};
    if (format.channels < 1 || format.channels > kMaxChannels || format.frequency < 1 ||
        format.frequency > kMaxFrequency) {
        // No decoder owns the handle yet, so it is closed by hand, while the local Source its
        // callbacks use is still alive.
        sf_close(file);
        return Failure{"unsupported audio stream of " + Described(format) + " (at most " +
                       std::to_string(kMaxChannels) + " channels at " + std::to_string(kMaxFrequency) +
                       " Hz)"};
    }
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(source), file, format));
}

AudioDecoder::AudioDecoder(std::unique_ptr<Source> source, sf_private_tag* file, AudioFormat format)
    : m_source(std::move(source)), m_file(file), m_format(format) {}

AudioDecoder::~AudioDecoder() {
    // This body runs before the members are destroyed, so the Source still exists while the
    // library closes the file.
    sf_close(m_file);
}

Outcome<std::int64_t> AudioDecoder::Read(std::span<float> samples) {
    // Whole frames only: a span of 9 stereo samples asks for 4 frames and leaves the last sample
    // untouched. Open has ensured at least one channel, so the division is valid.
    const sf_count_t frames =
        static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(m_format.channels));
    const sf_count_t decoded = sf_readf_float(m_file, samples.data(), frames);
    // Zero frames without an error is the normal end of the stream. Frames that were decoded are
    // delivered even if an error is set as well.
    if (decoded == 0 && sf_error(m_file) != SF_ERR_NO_ERROR) {
        return Failure{std::string("cannot decode the audio stream: ") + sf_strerror(m_file)};
    }
    return std::int64_t{decoded};
}

Outcome<> AudioDecoder::Rewind() {
    // sf_seek returns the new frame position, or -1 on failure, so only 0 means the start was
    // reached.
    if (sf_seek(m_file, 0, SEEK_SET) != 0) {
        return Failure{std::string("cannot rewind the audio stream: ") + sf_strerror(m_file)};
    }
    return Success();
}

}  // namespace engine
