/*
 * Drives a loader that downloads a music clip by URL and plays it through an audio source, with a
 * table of prepared answers in place of the network and a capturing output in place of the
 * speakers. A test registers an answer, calls StartPlay and then steps the world, because the
 * download and the opening of the clip finish over later frames. The outcome shows either as a
 * clip on the loader or as a log line, so the log has to be empty when a wait starts. The fixture
 * wires mixer, source and loader together once per test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/CaptureAudioOutput.h"
#include "platform/core/CaptureLogSink.h"
#include "platform/host/RuntimePlatform.h"
#include "platform/scene/World.h"
#include "resources/WebAudioLoader.h"
#include "support/AudioFiles.h"
#include "support/TableWebFetcher.h"
#include "support/TestWorld.h"

namespace {

using engine::AudioSource;
using engine::CaptureAudioOutput;
using engine::LogType;
using keel::test::TableWebFetcher;
using KSN::WebAudioLoader;
using Answer = keel::test::TableWebFetcher::Answer;
using keel::test::Tone;
using keel::test::ToneCodec;
using keel::test::ToneFile;

constexpr double kFrame = 1.0 / 60;
constexpr char kUrl[] = "https://cdn.test/music/theme";

// Built from an iterator pair, so zero bytes inside the audio data are kept in the string.
std::string Body(const Tone& tone) {
    const std::vector<std::uint8_t> bytes = ToneFile(tone);
    return {bytes.begin(), bytes.end()};
}

class WebAudioLoaderTest : public ::testing::Test {
protected:
    WebAudioLoaderTest() {
        auto output = std::make_unique<CaptureAudioOutput>(44100);
        // Taken before the move below, which leaves the unique_ptr null; the tests read the frame
        // count through this pointer.
        capture = output.get();
        engine::AudioMixer::Obtain(world.world()).SetOutput(std::move(output));
        engine::SceneObject& object = world->CreateObject("Music");
        source = &object.AddComponent<AudioSource>();
        loader = &object.AddComponent<WebAudioLoader>();
        loader->m_AudioSource = source;
        loader->m_AudioURL = kUrl;
        // One frame lets the new components start, and the log is cleared afterwards so that
        // start-up lines cannot be taken for a result by Settled.
        world.Frame(kFrame);
        world.log().Clear();
    }

    // Frames until `done` holds (the open runs on the pool); false if it never did.
    bool FramesUntil(const std::function<bool()>& done, int limit = 10000000) {
        // The condition is tested before a frame is run, so one that already holds costs no
        // frames. The limit turns a hang into a failed assertion.
        for (int frame = 0; frame < limit && !done(); ++frame) {
            world.Frame(kFrame);
        }
        return done();
    }
    // True for success and failure alike. It returns at once if an earlier clip is still held or
    // an old line is still in the log, so callers clear the log between attempts.
    bool Settled() { return loader->WebAudio() != nullptr || !world.log().Entries().empty(); }

    // Declared before the world because members are initialised in order and the world's
    // initialiser takes this pointer.
    std::shared_ptr<TableWebFetcher> fetcher = std::make_shared<TableWebFetcher>();
    keel::test::TestWorld world{engine::RuntimePlatform::Android, nullptr, std::nullopt, fetcher};
    CaptureAudioOutput* capture = nullptr;
    AudioSource* source = nullptr;
    WebAudioLoader* loader = nullptr;
};

TEST_F(WebAudioLoaderTest, EveryContainerIsRecognisedStreamedAndPlayedToItsEnd) {
    for (const ToneCodec codec : {ToneCodec::Vorbis, ToneCodec::Mp3, ToneCodec::Flac, ToneCodec::Wav}) {
        // A separate address per codec keeps the answers apart, and the address in a failure
        // message names the codec.
        const std::string url = std::string(kUrl) + "/" + std::string(keel::test::ToneCodecName(codec));
        fetcher->Serve(url, Body({codec, 2, 44100, 22050, 6}));
        WebAudioLoader& fresh = world->CreateObject("Loader").AddComponent<WebAudioLoader>();
        fresh.m_AudioSource = source;
        fresh.m_AudioURL = url;
        // The output counts over the whole test, so the length of one clip is measured as a
        // difference.
        const std::int64_t before = capture->FramesWritten();
        fresh.StartPlay();
        ASSERT_TRUE(FramesUntil([&] { return fresh.WebAudio() != nullptr; })) << url;
        EXPECT_EQ(fresh.WebAudio()->LoadType(), engine::AudioClipLoadType::Streaming) << url;
        EXPECT_TRUE(source->IsPlaying()) << url;
        ASSERT_TRUE(FramesUntil([&] { return !source->IsPlaying(); })) << url;
        EXPECT_GE(capture->FramesWritten() - before, 22050) << url;
        // The clip has 22050 frames, half a second at 44100 Hz. One world frame of 1/60 s equals
        // 735 of them, so the margin of 4096 allows between five and six world frames of overrun
        // before the end is noticed.
        EXPECT_LT(capture->FramesWritten() - before, 22050 + 4096) << url;
        world->Destroy(fresh.GetSceneObject());
    }
    EXPECT_TRUE(world.log().Entries().empty());
}

TEST_F(WebAudioLoaderTest, TheClipIsKeptForLaterPlaysAndStopPlayWins) {
    // Three frames of delay keep the download pending while StopPlay is called on the next lines.
    fetcher->Serve(kUrl, Answer{.body = Body({ToneCodec::Vorbis, 2, 44100, 44100, 1}), .frames = 3});
    loader->StartPlay();
    loader->StopPlay();  // during the download: the clip arrives and is set, not played
    ASSERT_TRUE(FramesUntil([&] { return Settled(); }));
    EXPECT_EQ(source->clip.Get(), loader->WebAudio());
    EXPECT_FALSE(source->IsPlaying());

    // The clip is already held, so playback begins inside the call, with no frame in between, and
    // the request count stays at 1.
    loader->StartPlay();
    EXPECT_TRUE(source->IsPlaying());
    world.Frames(3, kFrame);
    loader->StopPlay();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(fetcher->RequestCount(kUrl), 1);
}

TEST_F(WebAudioLoaderTest, TwoStartsBeforeTheClipArrivesDownloadTwiceAndEachSetsItsClip) {
    // The first download is a mono clip that arrives at once; the second, stereo, takes far more
    // frames than the first one's open on the pool.
    constexpr int kSlow = 2000000;
    // Queued answers are used up one per request, in this order, so the two starts receive
    // different clips. The channel count then tells which one is set.
    fetcher->Queue(kUrl, Answer{.body = Body({ToneCodec::Vorbis, 1, 44100, 4410, 2})});
    fetcher->Queue(kUrl, Answer{.body = Body({ToneCodec::Vorbis, 2, 44100, 4410, 3}), .frames = kSlow});
    loader->StartPlay();
    loader->StartPlay();
    EXPECT_EQ(fetcher->RequestCount(kUrl), 2);
    const auto channels = [&] { return loader->WebAudio() == nullptr ? 0 : loader->WebAudio()->Channels(); };
    // The limit equals the delay of the second answer, so a clip seen within it has to be the mono
    // one.
    ASSERT_TRUE(FramesUntil([&] { return channels() != 0; }, kSlow));
    EXPECT_EQ(channels(), 1);
    EXPECT_TRUE(source->IsPlaying());
    ASSERT_TRUE(FramesUntil([&] { return channels() == 2; }, 2 * kSlow));
    EXPECT_EQ(source->clip.Get(), loader->WebAudio());
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_TRUE(world.log().Entries().empty());
}

TEST_F(WebAudioLoaderTest, AFailedDownloadIsLoggedChangesNothingAndIsTriedAgain) {
    struct Case {
        const char* label;
        TableWebFetcher::Answer answer;
        // Compared as a prefix, since the undecodable case has more text between this and the
        // address.
        std::string line;
    };
    // The second body is 6 + 11 + 7 = 24 characters long, the size its message reports. The third
    // begins with the Ogg signature, so it passes the container check and fails later, when the
    // file is opened.
    const std::vector<Case> cases{
        {"404", {.status = 404, .body = "gone"}, std::string("HTTP/1.1 404 url:") + kUrl},
        {"no audio",
         {.body = "<html>maintenance</html>"},
         std::string("the body of 24 bytes is not WAV, Ogg, MP3 or FLAC audio url:") + kUrl},
        {"undecodable",
         {.body = "OggS and then nothing that decodes"},
         std::string("not a readable audio file: ")},
    };
    for (const Case& c : cases) {
        fetcher->Queue(kUrl, c.answer);
        // Read before StartPlay, so the check below proves that a failure is followed by a fresh
        // request and not by a remembered result.
        const int requests = fetcher->RequestCount(kUrl);
        loader->StartPlay();
        ASSERT_TRUE(FramesUntil([&] { return Settled(); })) << c.label;
        const auto entries = world.log().Entries();
        ASSERT_EQ(entries.size(), 1u) << c.label;
        EXPECT_EQ(entries[0].type, LogType::Info) << c.label;
        EXPECT_THAT(entries[0].line, ::testing::StartsWith(c.line)) << c.label;
        EXPECT_THAT(entries[0].line, ::testing::EndsWith(std::string(" url:") + kUrl)) << c.label;
        EXPECT_EQ(loader->WebAudio(), nullptr) << c.label;
        EXPECT_EQ(source->clip.Get(), nullptr) << c.label;
        EXPECT_EQ(fetcher->RequestCount(kUrl), requests + 1) << c.label;
        // Without this the next round's Settled would return at once on the old line, and the
        // count of one entry would be wrong.
        world.log().Clear();
    }
    fetcher->Serve(kUrl, Body({ToneCodec::Flac, 1, 44100, 4410, 3}));
    loader->StartPlay();
    ASSERT_TRUE(FramesUntil([&] { return Settled(); }));
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(WebAudioLoaderTest, ADownloadInFlightIsAbortedWithItsObjectOrOnRequest) {
    const std::vector<std::pair<const char*, std::function<void(WebAudioLoader&)>>> cases{
        {"object destroyed", [&](WebAudioLoader& l) { world->Destroy(l.GetSceneObject()); }},
        {"downloads aborted", [](WebAudioLoader& l) { l.AbortDownloads(); }},
    };
    for (const auto& [label, end] : cases) {
        fetcher->Serve(kUrl, Answer{.body = Body({ToneCodec::Vorbis, 1, 44100, 4410, 4}), .frames = 30});
        engine::SceneObject& object = world->CreateObject("Doomed");
        WebAudioLoader& doomed = object.AddComponent<WebAudioLoader>();
        doomed.m_AudioURL = kUrl;
        doomed.StartPlay();
        // Lets the request get under way; the assertion that follows guards against a check that
        // passes because nothing was started.
        world.Frames(2, kFrame);
        ASSERT_EQ(fetcher->InFlight(), 1u) << label;
        // At most four frames have run when the count is read again, far fewer than the 30 the
        // answer needs, so reaching zero means the request was dropped, not completed.
        end(doomed);
        world.Frames(2, kFrame);
        EXPECT_EQ(fetcher->InFlight(), 0u) << label << ": let go long before its 30 frames";
    }
    EXPECT_TRUE(world.log().Entries().empty());
}

TEST_F(WebAudioLoaderTest, TheDefaultAddressIsReservedAndAnEmptyOneSendsNothing) {
    // The top-level domain .invalid is reserved and never resolves, so a loader left at its
    // default cannot reach a real host.
    EXPECT_THAT(std::string(WebAudioLoader::kPlaceholderUrl), ::testing::HasSubstr(".invalid/"));
    loader->m_AudioURL = "";
    loader->StartPlay();
    world.Frames(2, kFrame);
    EXPECT_EQ(fetcher->InFlight(), 0u);
    const auto entries = world.log().Entries();
    ASSERT_EQ(entries.size(), 1u);
    // A missing address is logged as an error, whereas the failed downloads above are logged as
    // information.
    EXPECT_EQ(entries[0].type, LogType::Error);
    EXPECT_THAT(entries[0].line, ::testing::HasSubstr("no music address"));
}

}  // namespace
