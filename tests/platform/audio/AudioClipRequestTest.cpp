/*
 * Checks that audio fetched over the web becomes a clip of the requested kind, or an error text
 * and no clip. Test audio is put into a table fetcher under made-up addresses, the world is built
 * around that fetcher, and running frames moves the requests forward until they are done. The clip
 * is then taken out of the request, which works once. The second test aborts a request whose
 * answer is still on its way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClipRequest.h"
#include "platform/host/RuntimePlatform.h"
#include "support/AudioFiles.h"
#include "support/TableWebFetcher.h"
#include "support/TestWorld.h"

namespace {

using engine::AudioClipLoadType;
using engine::AudioClipRequest;
using engine::AudioType;
using keel::test::TableWebFetcher;
using keel::test::ToneCodec;

// A mono tone of 2205 frames at 22050 Hz, so 0.1 s long, copied into a string because the fetcher
// serves bodies as strings.
std::string Body(ToneCodec codec) {
    const std::vector<std::uint8_t> bytes = keel::test::ToneFile({codec, 1, 22050, 2205, 8});
    return {bytes.begin(), bytes.end()};
}

class AudioClipRequestTest : public ::testing::Test {
protected:
    // Frames drive the request, so waiting without them would not end. The limit turns a request
    // that never finishes into a false result and a failed test, not an endless loop.
    bool Finish(const AudioClipRequest& request) {
        for (int frame = 0; frame < 10000000 && !request.IsDone(); ++frame) {
            world.Frame(0.02);
        }
        return request.IsDone();
    }

    std::shared_ptr<TableWebFetcher> fetcher = std::make_shared<TableWebFetcher>();
    // Has to stay below `fetcher`: members are initialised in the order of declaration, and the
    // world would otherwise be handed a pointer not yet set.
    keel::test::TestWorld world{engine::RuntimePlatform::Android, nullptr, std::nullopt, fetcher};
};

TEST_F(AudioClipRequestTest, TheBodyIsOpenedAsAskedOrRefusedWithTheReason) {
    fetcher->Serve("https://cdn.test/a.flac", Body(ToneCodec::Flac));
    fetcher->Serve("https://cdn.test/a.mp3", Body(ToneCodec::Mp3));
    struct Case {
        const char* url;
        AudioType type;
        bool stream;
        std::string error;
    };
    // An empty error means a clip is expected. Unknown accepts what the body turns out to be,
    // while a stated type must match it: FLAC data asked for as Ogg is refused. The last address
    // is not served and so ends in a 404.
    const std::vector<Case> cases{
        {"https://cdn.test/a.flac", AudioType::Unknown, false, ""},
        {"https://cdn.test/a.flac", AudioType::Flac, true, ""},
        {"https://cdn.test/a.mp3", AudioType::Mpeg, false, ""},
        {"https://cdn.test/a.flac", AudioType::Ogg, true, "the body is FLAC audio, not Ogg"},
        {"https://cdn.test/none", AudioType::Unknown, true, "HTTP/1.1 404"},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<AudioClipRequest> request = AudioClipRequest::Get(c.url, c.type, c.stream);
        ASSERT_TRUE(Finish(*request)) << c.url;
        EXPECT_EQ(request->Error(), c.error) << c.url;
        std::unique_ptr<engine::AudioClip> clip = request->TakeClip();
        EXPECT_EQ(clip != nullptr, c.error.empty()) << c.url;
        if (clip) {
            // The stream flag picks the load type, whatever the codec is.
            EXPECT_EQ(clip->LoadType(),
                      c.stream ? AudioClipLoadType::Streaming : AudioClipLoadType::DecompressOnLoad);
            EXPECT_EQ(clip->Frequency(), 22050);
            EXPECT_EQ(request->TakeClip(), nullptr) << "taken once";
        }
    }
}

TEST_F(AudioClipRequestTest, AnAbortedRequestEndsAtOnceWithoutAClip) {
    // The answer is set to take 20 frames, so after the single frame below the request is still in
    // flight and Abort has something to cut short.
    fetcher->Serve("https://cdn.test/slow.ogg",
                   TableWebFetcher::Answer{.body = Body(ToneCodec::Vorbis), .frames = 20});
    const std::shared_ptr<AudioClipRequest> request =
        AudioClipRequest::Get("https://cdn.test/slow.ogg", AudioType::Unknown, true);
    world.Frame(0.02);
    request->Abort();
    // No frame has run since Abort, so the request must end within that call.
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Error(), "aborted");
    EXPECT_EQ(request->TakeClip(), nullptr);
    world.Frame(0.02);
    // Checked a frame after the abort: the fetch itself must have been dropped too, long before
    // its 20 frames are over.
    EXPECT_EQ(fetcher->InFlight(), 0u);
}

}  // namespace
