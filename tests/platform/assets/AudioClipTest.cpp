/*
 * Checks audio clips against generated tones in several codecs. Each tone is loaded twice, once
 * decoded in full and once for streaming, and the streamed samples are drained through a decoder
 * and compared with the decoded ones. Other tests alter header bytes to see that false sizes are
 * not believed and that unsupported or broken input fails with a reason. Container detection is
 * tested on short byte sequences.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/assets/AudioClip.h"
#include "platform/assets/AudioDecoder.h"
#include "platform/assets/AudioType.h"
#include "support/AudioFiles.h"
#include "support/ExpectSuccess.h"

namespace {

using engine::AudioClip;
using engine::AudioClipLoadType;
using engine::AudioDecoder;
using engine::AudioType;
using keel::test::ExpectSuccess;
using keel::test::Tone;
using keel::test::ToneCodec;
using keel::test::ToneFile;
using keel::test::ToneSamples;
using ::testing::HasSubstr;

// Root mean square, the level of the signal: {0.5, -0.5} sums to 0.5, averages 0.25 and gives 0.5.
// The 0.0 start value makes the sum accumulate in double, and an empty input gives 0 instead of
// dividing by zero.
double Rms(const std::vector<float>& samples) {
    const double sum = std::inner_product(samples.begin(), samples.end(), samples.begin(), 0.0);
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Every sample of a streamed clip's decoder, read in blocks of `blockFrames`.
std::vector<float> Drain(AudioDecoder& decoder, std::size_t blockFrames) {
    std::vector<float> all;
    std::vector<float> block(blockFrames * static_cast<std::size_t>(decoder.Format().channels));
    while (true) {
        const std::int64_t frames = ExpectSuccess(decoder.Read(block));
        if (frames == 0) {
            return all;
        }
        // Read counts frames, while the vectors hold interleaved samples, hence the
        // multiplication. Only the part just filled is copied; a short final block would otherwise
        // bring along samples of the previous read.
        all.insert(all.end(), block.begin(), block.begin() + frames * decoder.Format().channels);
    }
}

struct CodecCase {
    Tone tone;
    AudioType type;
    // Lossless codecs give the written samples back to 16-bit precision; lossy ones keep the
    // signal's level, and MP3 frames round the length up.
    bool lossless;
};

// Vorbis and Opus share one expected type because the type names the container, Ogg, and not the
// codec inside it.
const std::vector<CodecCase> kCodecs{
    {{ToneCodec::Wav, 2, 22050, 3000, 1}, AudioType::Wav, true},
    {{ToneCodec::Flac, 1, 44100, 5000, 2}, AudioType::Flac, true},
    {{ToneCodec::Vorbis, 2, 44100, 8820, 3}, AudioType::Ogg, false},
    {{ToneCodec::Opus, 2, 48000, 9600, 4}, AudioType::Ogg, false},
    {{ToneCodec::Mp3, 2, 44100, 8820, 5}, AudioType::Mpeg, false},
};

TEST(AudioClipTest, EveryContainerDecodesOnLoadAndStreamsTheSameSamples) {
    for (const CodecCase& c : kCodecs) {
        const std::string label(keel::test::ToneCodecName(c.tone.codec));
        const std::vector<std::uint8_t> file = ToneFile(c.tone);
        EXPECT_EQ(engine::SniffAudioType(file), c.type) << label;

        const AudioClip decoded(ExpectSuccess(AudioClip::Load(file, AudioClipLoadType::DecompressOnLoad)));
        EXPECT_EQ(decoded.Channels(), c.tone.channels) << label;
        EXPECT_EQ(decoded.Frequency(), c.tone.frequency) << label;
        EXPECT_EQ(decoded.LoadType(), AudioClipLoadType::DecompressOnLoad);
        // Samples() counts per channel: 3000 stereo frames make 6000 PCM values.
        EXPECT_EQ(decoded.PcmSamples().size(),
                  static_cast<std::size_t>(decoded.Samples() * decoded.Channels()));
        const std::vector<float> written = ToneSamples(c.tone);
        if (c.lossless) {
            ASSERT_EQ(decoded.PcmSamples().size(), written.size()) << label;
            for (std::size_t i = 0; i < written.size(); ++i) {
                // The tolerance is one step of a 16-bit sample.
                ASSERT_NEAR(decoded.PcmSamples()[i], written[i], 1.0 / 32768) << label << " sample " << i;
            }
        } else {
            // Lossy codecs may pad the signal, so the length may exceed the original by fewer than
            // 4096 frames but must not fall short. Padding also shifts samples, so the overall
            // level is compared instead of each value.
            EXPECT_GE(decoded.Samples(), c.tone.frames) << label;
            EXPECT_LT(decoded.Samples(), c.tone.frames + 4096) << label;
            EXPECT_NEAR(Rms(decoded.PcmSamples()), Rms(written), 0.05) << label;
        }

        const AudioClip streamed(ExpectSuccess(AudioClip::Load(file, AudioClipLoadType::Streaming)));
        EXPECT_EQ(streamed.LoadType(), AudioClipLoadType::Streaming);
        EXPECT_TRUE(streamed.PcmSamples().empty()) << label;
        std::unique_ptr<AudioDecoder> decoder = ExpectSuccess(streamed.OpenDecoder());
        ASSERT_NE(decoder, nullptr) << label;
        // Exact equality holds for lossy codecs too, since both sides decode the same file; only
        // the way it is read differs.
        EXPECT_EQ(Drain(*decoder, 1000), decoded.PcmSamples()) << label;
        ASSERT_TRUE(decoder->Rewind().IsSuccess()) << label;
        // A block of 333 frames does not divide the lengths used here evenly, apart from chance,
        // so it shows that block borders neither lose nor repeat samples, and that Rewind returns
        // to the first one.
        EXPECT_EQ(Drain(*decoder, 333), decoded.PcmSamples()) << label << " after a rewind";
    }
}

TEST(AudioClipTest, AStreamedClipsDecoderKeepsTheBytesAfterTheClipIsGone) {
    const Tone tone{ToneCodec::Vorbis, 1, 44100, 4410, 9};
    auto clip = std::make_unique<AudioClip>(
        ExpectSuccess(AudioClip::Load(ToneFile(tone), AudioClipLoadType::Streaming)));
    std::unique_ptr<AudioDecoder> decoder = ExpectSuccess(clip->OpenDecoder());
    ASSERT_NE(decoder, nullptr);
    // The clip is destroyed before the first read, so the decoder must hold the file's bytes by
    // itself. The length check is a lower bound because Vorbis may pad.
    clip.reset();
    EXPECT_GE(Drain(*decoder, 512).size(), 4410u);
}

// Overwrites four bytes in place, lowest first; the vector must already reach at least to at + 4.
void PutLittle32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Returns the offset of the first match, or the vector's size when there is none. Callers add to
// the result and index with it unchecked, so the tag has to be present.
std::size_t Find(const std::vector<std::uint8_t>& bytes, std::string_view tag) {
    const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    return static_cast<std::size_t>(at - bytes.begin());
}

TEST(AudioClipTest, HeadersClaimingHugeSizesDecodeWhatIsPresent) {
    // A WAV data chunk declaring 4 GiB (libsndfile itself clamps it to the file), and a FLAC
    // stream declaring 2^36 - 1 frames (which the header reports): decoding must neither trust
    // nor allocate the claim.
    std::vector<std::uint8_t> wav = ToneFile({ToneCodec::Wav, 1, 8000, 800, 1});
    // The chunk's size field follows its four-byte tag, hence the + 4.
    PutLittle32(wav, Find(wav, "data") + 4, 0xFFFFFFF0u);
    std::vector<std::uint8_t> flac = ToneFile({ToneCodec::Flac, 1, 8000, 800, 1});
    const std::size_t streamInfo = 8;  // "fLaC", then the block header
    // This byte shares its upper half with the sample format, so OR sets only the low four bits.
    // The next four bytes supply the other 32, making all 36 bits ones.
    flac[streamInfo + 13] |= 0x0F;     // the top four bits of the 36-bit total
    std::fill(flac.begin() + streamInfo + 14, flac.begin() + streamInfo + 18, 0xFF);
    for (const auto& [label, bytes] : {std::pair{"wav", wav}, std::pair{"flac", flac}}) {
        const AudioClip clip(ExpectSuccess(AudioClip::Load(bytes, AudioClipLoadType::DecompressOnLoad)));
        EXPECT_EQ(clip.Samples(), 800) << label;
        // Ties the allocation to the file's real size, so a buffer reserved from the claimed
        // length would exceed the limit.
        EXPECT_LE(clip.PcmSamples().capacity(), 64 * bytes.size())
            << label << ": the claim was not allocated";
    }
    const auto claimed = std::make_shared<const std::vector<std::uint8_t>>(flac);
    // Opening only reports what the header says, 68719476735 frames; the true 800 emerge when the
    // stream is decoded.
    EXPECT_EQ(ExpectSuccess(AudioDecoder::Open(claimed))->Format().frames, (std::int64_t{1} << 36) - 1);
}

TEST(AudioClipTest, WhatCannotBeDecodedFailsWithItsReason) {
    std::vector<std::uint8_t> nineChannels = ToneFile({ToneCodec::Wav, 1, 8000, 10, 1});
    // Skips the tag and the chunk size to reach the format fields. The channel count, byte rate
    // and block align are changed together, 9 channels of 2 bytes giving a block of 18, so that
    // the header stays consistent and the channel count is what gets refused.
    const std::size_t format = Find(nineChannels, "fmt ") + 8;
    nineChannels[format + 2] = 9;                         // channels
    PutLittle32(nineChannels, format + 8, 8000 * 2 * 9);  // bytes per second
    nineChannels[format + 12] = 18;                       // block align
    std::vector<std::uint8_t> cutOgg = ToneFile({ToneCodec::Vorbis, 2, 44100, 4410, 1});
    // Keeps the opening "OggS" marker but cuts the stream off after 60 bytes.
    cutOgg.resize(60);
    const std::string text = "OggS but not a stream";
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"empty", {}, "not a readable audio file"},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end()), "not a readable audio file"},
        {"cut ogg", cutOgg, "not a readable audio file"},
        {"nine channels", nineChannels, "unsupported audio stream of 9 channels"},
    };
    for (const Case& c : cases) {
        // Both load types must refuse the input at Load, so a streaming clip does not put the
        // failure off until its decoder is opened.
        for (const AudioClipLoadType loadType :
             {AudioClipLoadType::DecompressOnLoad, AudioClipLoadType::Streaming}) {
            const engine::Outcome<AudioClip::Data> data = AudioClip::Load(c.bytes, loadType);
            EXPECT_FALSE(data.IsSuccess()) << c.label;
            EXPECT_THAT(data.GetError(), HasSubstr(c.reason)) << c.label;
        }
    }
    // A clip built through Decode offers no decoder, and says so with a failed outcome.
    EXPECT_FALSE(AudioClip(AudioClip::Decode(ToneFile({}))).OpenDecoder().IsSuccess());
}

// In the MPEG cases the second byte carries the layer: 0xFB has layer bits 01 (layer III) and 0xFD
// has 10 (layer II). The third byte's upper half is the bit-rate index, 9 in 0x90 and 15 in 0xF0.
// "RIFF" alone is not enough either, since the AVI form type after it is rejected, and input
// shorter than a marker gives Unknown.
TEST(AudioClipTest, SniffingNamesTheContainer) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        AudioType type;
    };
    const std::vector<Case> cases{
        {{'I', 'D', '3', 4, 0}, AudioType::Mpeg},
        {{0xFF, 0xFB, 0x90, 0x64}, AudioType::Mpeg},     // MPEG-1 layer III, 128 kbit/s
        {{0xFF, 0xFD, 0x90, 0x64}, AudioType::Unknown},  // layer II
        {{0xFF, 0xFB, 0xF0, 0x64}, AudioType::Unknown},  // bit-rate index 15 is invalid
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, AudioType::Unknown},
        {{'f', 'L', 'a', 'C'}, AudioType::Flac},
        {{'O', 'g', 'g'}, AudioType::Unknown},
        {{}, AudioType::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::SniffAudioType(c.bytes), c.type) << std::string(c.bytes.begin(), c.bytes.end());
    }
}

}  // namespace
