/*
 * Checks the mixer by what it writes: sources play clips made from generated tones, and the output
 * is a capture that counts frames and can keep the samples. A test installs a capture, adds
 * sources, calls Play and then runs the world's frames, each of which moves the sound on by a
 * sixtieth of a second. Since time comes from these frames and not from a clock, lengths and
 * samples can be compared exactly or within a tiny tolerance. The tests cover streaming, mixing,
 * resampling, looping, stopping and refused plays.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/CaptureAudioOutput.h"
#include "platform/core/CaptureLogSink.h"
#include "platform/scene/World.h"
#include "support/AudioFiles.h"
#include "support/ExpectSuccess.h"
#include "support/TestWorld.h"

namespace {

using engine::AudioClip;
using engine::AudioClipLoadType;
using engine::AudioMixer;
using engine::AudioSource;
using engine::CaptureAudioOutput;
using keel::test::ExpectSuccess;
using keel::test::TestWorld;
using keel::test::Tone;
using keel::test::ToneCodec;
using keel::test::ToneFile;
using keel::test::ToneSamples;
using ::testing::HasSubstr;

// One frame is 735 output frames at 44100 Hz and 100 at 6000 Hz. At 8000 Hz it is 133.33, so there
// the count per frame cannot be the same whole number throughout.
constexpr double kFrame = 1.0 / 60;

// Encodes the tone as a file and loads it again, so a test goes through the real decoder and not
// just raw samples.
std::unique_ptr<AudioClip> Clip(const Tone& tone, AudioClipLoadType loadType) {
    return std::make_unique<AudioClip>(ExpectSuccess(AudioClip::Load(ToneFile(tone), loadType)));
}

class AudioMixerTest : public ::testing::Test {
protected:
    // The world's mixer writing into a capture at `frequency`, started before any source plays.
    CaptureAudioOutput& Capture(std::int32_t frequency, bool keepSamples = false) {
        auto output = std::make_unique<CaptureAudioOutput>(frequency, keepSamples);
        // Taken before the move, as the mixer owns the output from then on. The reference is good
        // while that output stays installed; another call of Capture puts a new one in its place.
        CaptureAudioOutput& capture = *output;
        AudioMixer::Obtain(world.world()).SetOutput(std::move(output));
        world.Frame(kFrame);
        return capture;
    }

    // The clip stays with the caller and must outlive its use by the source, except where a test
    // frees it on purpose. The cast is needed because the source's field takes a pointer to a
    // non-const clip.
    AudioSource& Source(const AudioClip& clip, const char* name = "Music") {
        AudioSource& source = world->CreateObject(name).AddComponent<AudioSource>();
        source.clip = const_cast<AudioClip*>(&clip);
        return source;
    }

    // Frames until the source stops; how many it took.
    int PlayToTheEnd(AudioSource& source, int limit = 100000) {
        int frames = 0;
        // The limit keeps a source that never stops from hanging the test; the checks after the
        // loop then fail.
        while (source.IsPlaying() && frames < limit) {
            world.Frame(kFrame);
            ++frames;
        }
        return frames;
    }

    TestWorld world;
};

TEST_F(AudioMixerTest, AStreamedClipDecodesWhilePlayingAndSoundsAsTheDecompressedOne) {
    // One second of stereo sound, so the 30 frames below end in its middle, after 22050 of 44100
    // frames.
    const Tone tone{ToneCodec::Vorbis, 2, 44100, 44100, 7};
    const std::unique_ptr<AudioClip> streamed = Clip(tone, AudioClipLoadType::Streaming);
    const std::unique_ptr<AudioClip> decoded = Clip(tone, AudioClipLoadType::DecompressOnLoad);
    std::vector<std::uint64_t> checksums;
    for (const AudioClip* clip : {streamed.get(), decoded.get()}) {
        // A fresh capture for each clip, so its count and checksum start from nothing and the two
        // runs can be compared.
        CaptureAudioOutput& capture = Capture(44100);
        AudioSource& source = Source(*clip);
        source.Play();
        world.Frames(30, kFrame);
        EXPECT_TRUE(source.IsPlaying());
        EXPECT_NEAR(source.Time(), 0.5, 0.02);
        EXPECT_EQ(capture.FramesWritten(), 30 * 44100 / 60);
        PlayToTheEnd(source);
        // The last world frame must not be filled up with silence: writing stops with the clip's
        // last sample.
        EXPECT_EQ(capture.FramesWritten(), decoded->Samples()) << "duration x rate";
        checksums.push_back(capture.Checksum());
        world.Frames(5, kFrame);
        EXPECT_EQ(capture.FramesWritten(), decoded->Samples()) << "nothing written once it ended";
    }
    EXPECT_EQ(streamed->Samples(), decoded->Samples());
    // Equal checksums over the whole playback mean that decoding piece by piece leaves no gap or
    // seam against decoding in one go.
    EXPECT_EQ(checksums[0], checksums[1]);
}

// Two sources start together, a mono one of 800 frames at half volume and a stereo one of 400
// frames at full volume. The second ends halfway through, so the output goes from a sum to the
// mono clip alone.
TEST_F(AudioMixerTest, SourcesAreMixedWithTheirVolumesMonoOnBothSides) {
    const Tone monoTone{ToneCodec::Wav, 1, 8000, 800, 1};
    const Tone stereoTone{ToneCodec::Wav, 2, 8000, 400, 2};
    const std::unique_ptr<AudioClip> mono = Clip(monoTone, AudioClipLoadType::DecompressOnLoad);
    const std::unique_ptr<AudioClip> stereo = Clip(stereoTone, AudioClipLoadType::Streaming);
    CaptureAudioOutput& capture = Capture(8000, true);
    AudioSource& first = Source(*mono, "Mono");
    first.volume = 0.5f;
    AudioSource& second = Source(*stereo, "Stereo");
    first.Play();
    second.Play();
    PlayToTheEnd(first);
    // Two floats for each of the 800 frames. An ASSERT, since the loop below indexes up to that
    // size.
    ASSERT_EQ(capture.Samples().size(), 2u * 800);
    const std::vector<float>& monoSamples = mono->PcmSamples();
    const std::vector<float> stereoSamples = ToneSamples(stereoTone);
    for (std::size_t frame = 0; frame < 800; ++frame) {
        for (std::size_t side = 0; side < 2; ++side) {
            // The capture is interleaved, so frame f has its left side at 2f and its right at 2f +
            // 1. Past frame 400 the stereo clip adds nothing, and the mono sample goes to both
            // sides unchanged but for its volume.
            const float other = frame < 400 ? stereoSamples[2 * frame + side] : 0.0f;
            ASSERT_NEAR(capture.Samples()[2 * frame + side], 0.5f * monoSamples[frame] + other, 1.0 / 16384)
                << "frame " << frame << " side " << side;
        }
    }
}

// 44100 / 11025 = 4, so the clip's 1103 frames must become 4412 in the output, with the frames in
// between interpolated.
TEST_F(AudioMixerTest, AClipOfAnotherFrequencyIsResampled) {
    const Tone tone{ToneCodec::Wav, 1, 11025, 1103, 3};
    const std::unique_ptr<AudioClip> clip = Clip(tone, AudioClipLoadType::DecompressOnLoad);
    CaptureAudioOutput& capture = Capture(44100, true);
    AudioSource& source = Source(*clip);
    source.Play();
    PlayToTheEnd(source);
    // Four output frames per clip frame: the clip's duration at the output's rate.
    EXPECT_EQ(capture.FramesWritten(), 4 * 1103);
    const std::vector<float>& samples = clip->PcmSamples();
    // Clip frame f lands on output frame 4f, which starts at sample 8f because the output has two
    // sides. Sample 8f + 4 belongs to output frame 4f + 2, halfway to the next clip frame, so it
    // must be the mean of the two. The last clip frame has no successor and is left out.
    for (std::size_t frame = 0; frame + 1 < samples.size(); ++frame) {
        ASSERT_FLOAT_EQ(capture.Samples()[8 * frame], samples[frame]);
        ASSERT_NEAR(capture.Samples()[8 * frame + 4], (samples[frame] + samples[frame + 1]) / 2, 1e-6);
    }
}

TEST_F(AudioMixerTest, ALoopingSourcePlaysOnAndTimeGoesOnWithTheGamePaused) {
    const std::unique_ptr<AudioClip> clip =
        Clip({ToneCodec::Flac, 2, 6000, 600, 4}, AudioClipLoadType::Streaming);
    CaptureAudioOutput& capture = Capture(6000);
    AudioSource& source = Source(*clip);
    source.loop = true;
    // Stops game time. The source must go on regardless, so sound follows the unscaled length of
    // the frames.
    world->GetTime().SetTimeScale(0.0);
    source.Play();
    world.Frames(21, kFrame);  // 0.35 s of a clip of 0.1 s
    EXPECT_TRUE(source.IsPlaying());
    // 21 frames of 100 make 2100, three rounds of the 600-frame clip and 300 more. Those 300 are
    // 0.05 s at 6000 Hz, which is why the time below counts from the start of the current round
    // and not from Play.
    EXPECT_EQ(capture.FramesWritten(), 21 * 100);
    EXPECT_NEAR(source.Time(), 0.05, 1e-9);
}

TEST_F(AudioMixerTest, WhatStopsASource) {
    // Made before the table, whose last row captures it by reference, so it is alive for the whole
    // loop.
    const std::unique_ptr<AudioClip> other =
        Clip({ToneCodec::Wav, 1, 8000, 8000, 2}, AudioClipLoadType::Streaming);
    // An action gets the owning pointer by reference as well as the source, so that a row can free
    // the clip while it plays.
    struct Case {
        const char* label;
        std::function<void(AudioSource&, std::unique_ptr<AudioClip>&)> act;
    };
    const std::vector<Case> cases{
        {"Stop", [](AudioSource& source, auto&) { source.Stop(); }},
        {"disabled", [](AudioSource& source, auto&) { source.SetEnabled(false); }},
        {"object deactivated", [](AudioSource& source, auto&) { source.GetSceneObject().SetActive(false); }},
        {"clip freed", [](AudioSource&, std::unique_ptr<AudioClip>& clip) { clip.reset(); }},
        {"clip changed", [&](AudioSource& source, auto&) { source.clip = other.get(); }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<AudioClip> clip =
            Clip({ToneCodec::Vorbis, 2, 8000, 8000, 5}, AudioClipLoadType::Streaming);
        CaptureAudioOutput& capture = Capture(8000);
        AudioSource& source = Source(*clip);
        source.Play();
        // Clip and source are made anew for each row. The clip lasts 1 s and a row runs seven
        // frames, about 0.12 s, so it cannot stop by reaching its end.
        world.Frames(3, kFrame);
        c.act(source, clip);
        // Gives the mixer one frame to notice the change. The count is read after it, and from
        // there on nothing more may be written.
        world.Frame(kFrame);
        const std::int64_t written = capture.FramesWritten();
        world.Frames(3, kFrame);
        EXPECT_FALSE(source.IsPlaying()) << c.label;
        EXPECT_EQ(source.Time(), 0.0) << c.label;
        EXPECT_EQ(capture.FramesWritten(), written) << c.label;
        EXPECT_EQ(AudioMixer::Obtain(world.world()).PlayingCount(), 0u) << c.label;
        // Removes the source before the next row, which installs its own capture and expects no
        // other source to be playing.
        world->Destroy(source.GetSceneObject());
        world.Frame(kFrame);
    }
}

TEST_F(AudioMixerTest, PlayWithoutAClipOrOnAnInactiveSourceWarnsAndPlaysNothing) {
    const std::unique_ptr<AudioClip> clip =
        Clip({ToneCodec::Wav, 1, 8000, 800, 6}, AudioClipLoadType::Streaming);
    CaptureAudioOutput& capture = Capture(8000);
    // Enabled and active but without a clip, so the missing clip is the one reason for Play to
    // refuse.
    AudioSource& silent = world->CreateObject("Silent").AddComponent<AudioSource>();
    AudioSource& disabled = Source(*clip, "Disabled");
    disabled.SetEnabled(false);
    AudioSource& inactive = Source(*clip, "Inactive");
    inactive.GetSceneObject().SetActive(false);
    // Drops what the setup may have logged, so that the three entries counted below come from the
    // calls of Play and the frames after them.
    world.log().Clear();
    for (AudioSource* source : {&silent, &disabled, &inactive}) {
        source->Play();
    }
    world.Frames(3, kFrame);
    EXPECT_EQ(capture.FramesWritten(), 0);
    const auto entries = world.log().Entries();
    // One entry for each call, in the order of the calls, and none added by the frames. An ASSERT,
    // as the entries are indexed next.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_THAT(entries[0].line, HasSubstr("Silent: Play without a clip"));
    EXPECT_THAT(entries[1].line, HasSubstr("Disabled: Play on a source that is disabled or inactive"));
    EXPECT_THAT(entries[2].line, HasSubstr("Inactive: Play on a source that is disabled or inactive"));
    for (AudioSource* source : {&silent, &disabled, &inactive}) {
        EXPECT_FALSE(source->IsPlaying()) << source->GetName();
    }
}

}  // namespace
