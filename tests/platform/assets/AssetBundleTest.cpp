/*
 * Builds bundles in memory or on disk and checks how their assets are found, loaded, shared,
 * detached and freed, and what is reported when something is broken. AssetBundleWriter makes
 * well-formed bundles, while ZipBuilder places hand-picked entries, damaged ones included. A
 * bundle owns the objects it loads and a Ref observes them: Unload(true) or destroying the bundle
 * empties the Refs, while Unload(false) moves the objects to DetachedAssets, where they stay until
 * UnloadUnused() finds them without a Ref. That store is shared, so tests that detach assets empty
 * it before they end. Asynchronous loads run on TaskPool, and routines awaiting them resume in
 * world.Frame().
 */
#include "platform/assets/AssetBundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AssetSamples.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/DetachedAssets.h"
#include "platform/assets/Material.h"
#include "platform/assets/PrefabAsset.h"
#include "platform/assets/SceneAsset.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/core/TaskPool.h"
#include "platform/scene/World.h"
#include "publisher/AssetBundleWriter.h"
#include "support/AudioFiles.h"
#include "support/ExpectSuccess.h"
#include "support/TestWorld.h"
#include "support/ZipBuilder.h"

namespace engine {
namespace {

using keel::test::PngImage;
using keel::test::TestWorld;
using keel::test::WavFile;
using keel::test::ZipBuilder;
using ::testing::HasSubstr;

// Entry contents are handed to ZipBuilder as strings, so binary images and sounds pass through
// here; zero bytes are kept, as the length comes from the iterators.
std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A literal passed in ends before its first zero byte, because that is how string_view measures
// it.
std::vector<std::uint8_t> AsBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Serves as prefab and as scene, since both kinds need an "objects" array. Its single object is
// the one that Instantiate() has to create.
const nlohmann::json kEnemy = nlohmann::json::parse(R"({"objects": [{"name": "Enemy", "active": true}]})");

// An empty component, there because a routine is started on one.
struct Host : Component {};

class AssetBundleTest : public ::testing::Test {
protected:
    std::filesystem::path WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const auto path = world.writableFolder() / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anyone opens the returned path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // One bundle holding one asset of every kind.
    static AssetBundleWriter EveryKindWriter() {
        // The writer itself is returned, so that a test can choose between WriteFile() and
        // ToBytes(). Tests rely on the numbers below: a 640 x 480 picture, 100 samples in 2
        // channels at 22050 Hz, and a material whose float and integer parameters are given in
        // separate maps.
        AssetBundleWriter writer;
        writer.AddText("config/notes", "hello")
            .AddBytes("gamedll", std::vector<std::uint8_t>{0, 1, 2, 255})
            .AddPrefab("ui/enemy", kEnemy)
            .AddScene("levels/one", kEnemy)
            .AddTexture("ui/icon", PngImage(640, 480))
            .AddAudio("sfx/click", WavFile(2, 22050, 100))
            .AddMaterial("fx/blur", {"Blur", {{"_Radius", 2.5f}}, {{"_Iterations", 3}}});
        return writer;
    }
    static std::vector<std::uint8_t> EveryKind() { return EveryKindWriter().ToBytes(); }

    TestWorld world;
};

TEST_F(AssetBundleTest, FindsAssetsByNameAndKindSuffix) {
    // The text entries contain their own names, so the loaded text tells which entry was picked.
    // The others hold just "x", which is no valid picture or sound: they are asked for with
    // Contains(), which goes by the name and does not read them.
    const auto bundle =
        keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(ZipBuilder()
                                                                  .Add("a", "a")
                                                                  .Add("a.bytes", "a.bytes")
                                                                  .Add("a.txt", "a.txt")
                                                                  .Add("b.txt", "b.txt")
                                                                  .Add("b.bytes", "b.bytes")
                                                                  .Add("c.txt", "c.txt")
                                                                  .AddDirectory("ui")
                                                                  .Add("ui/icon.png", "x")
                                                                  .Add("ui/icon.prefab", "x")
                                                                  .Add("levels/one.scene", "x")
                                                                  .Add("sfx/click.wav", "x")
                                                                  .Add("fx/blur.mat", "x")
                                                                  .Build()));
    ASSERT_NE(bundle, nullptr);

    // Text assets: NAME first, then NAME.bytes, then NAME.txt.
    for (const auto& [name, entry] :
         std::vector<std::pair<std::string, std::string>>{{"a", "a"}, {"b", "b.bytes"}, {"c", "c.txt"}}) {
        // "b" shows that the suffix order decides and not the order in the archive: b.txt was
        // added first, yet b.bytes is taken.
        const Ref<TextAsset> text = bundle->LoadAsset<TextAsset>(name);
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(text->Text(), entry);
    }

    struct Case {
        const char* name;
        AssetKind kind;
        bool present;
    };
    // One name can be present as two kinds at once, as "ui/icon" is. Names are case-sensitive and
    // count from the root, so "UI/icon" and "icon" are absent. A text asset may have no suffix, so
    // "ui" and "ui/" check that a folder entry is not taken for one.
    for (const Case& c : std::vector<Case>{{"ui/icon", AssetKind::Texture, true},
                                           {"ui/icon", AssetKind::Prefab, true},
                                           {"ui/icon", AssetKind::Text, false},
                                           {"ui/icon", AssetKind::Scene, false},
                                           {"levels/one", AssetKind::Scene, true},
                                           {"sfx/click", AssetKind::Audio, true},
                                           {"fx/blur", AssetKind::Material, true},
                                           {"UI/icon", AssetKind::Texture, false},
                                           {"icon", AssetKind::Texture, false},
                                           {"ui", AssetKind::Text, false},
                                           {"ui/", AssetKind::Text, false},
                                           {"", AssetKind::Text, false},
                                           {"d", AssetKind::Text, false}}) {
        EXPECT_EQ(bundle->Contains(c.name, c.kind), c.present) << c.name << " as " << AssetKindName(c.kind);
    }

    // Names come in the order they were added, with their suffixes; the folder entry "ui" is left
    // out.
    EXPECT_EQ(
        bundle->GetAllAssetNames(),
        (std::vector<std::string>{"a", "a.bytes", "a.txt", "b.txt", "b.bytes", "c.txt", "ui/icon.png",
                                  "ui/icon.prefab", "levels/one.scene", "sfx/click.wav", "fx/blur.mat"}));
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"levels/one.scene"});
}

TEST_F(AssetBundleTest, WrittenBundleLoadsEveryKindOnceFromItsFile) {
    const auto file = world.writableFolder() / "every.jpg";
    EveryKindWriter().WriteFile(file);
    // Each call builds the bundle anew, so a time of writing or an unstable order in the output
    // would show up as a difference.
    EXPECT_EQ(EveryKind(), EveryKind()) << "equal input must give equal bytes";

    const auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromFile(file));
    ASSERT_NE(bundle, nullptr);
    // A bundle opened from a file is named after its path; one opened from memory gets the name
    // passed to LoadFromMemory(), as other tests here do.
    EXPECT_EQ(bundle->GetName(), file.string());

    EXPECT_EQ(bundle->LoadAsset<TextAsset>("config/notes")->Text(), "hello");
    // The bytes 0 and 255 show that the content is handed through unchanged and is not treated as
    // terminated text.
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("gamedll")->Bytes(), (std::vector<std::uint8_t>{0, 1, 2, 255}));

    const Ref<Texture2D> icon = bundle->LoadAsset<Texture2D>("ui/icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->Width(), 640);
    EXPECT_EQ(icon->Height(), 480);
    EXPECT_EQ(icon->PngData(), PngImage(640, 480));

    const Ref<AudioClip> click = bundle->LoadAsset<AudioClip>("sfx/click");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->Channels(), 2);
    EXPECT_EQ(click->Frequency(), 22050);
    EXPECT_EQ(click->Samples(), 100);
    const std::vector<std::uint8_t> wav = WavFile(2, 22050, 100);
    // 100 samples in each of 2 channels make 200 values, stored left and right in turn.
    ASSERT_EQ(click->PcmSamples().size(), 200u);
    for (std::size_t i = 0; i < 200; ++i) {
        // The samples follow the 44 byte header as 16-bit numbers, low byte first, so value 1 is
        // made of bytes 46 and 47. The cast restores the sign: 0xFF 0xFF is 65535 as an int and
        // becomes -1.
        const auto stored = static_cast<std::int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
        // Exact comparison works because dividing by 32768, a power of two, loses nothing in a
        // float; 16384 becomes exactly 0.5.
        ASSERT_EQ(click->PcmSamples()[i], stored / 32768.0f) << i;
    }

    const Ref<Material> blur = bundle->LoadAsset<Material>("fx/blur");
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->ShaderName(), "Blur");
    EXPECT_FLOAT_EQ(blur->GetFloat("_Radius"), 2.5f);
    EXPECT_EQ(blur->GetInt("_Iterations"), 3);
    // Parameters are kept by type, so an integer is not found when asked for as a float.
    EXPECT_FALSE(blur->HasFloat("_Iterations"));

    EXPECT_EQ(bundle->LoadAsset<SceneAsset>("levels/one")->Document(), kEnemy);
    const Ref<PrefabAsset> enemy = bundle->LoadAsset<PrefabAsset>("ui/enemy");
    ASSERT_TRUE(enemy);
    // The object is created in the world that is passed in, which is why Find() sees it there by
    // name.
    const auto built = enemy->Instantiate(world.world());
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(world->Find("Enemy"), built[0]);

    // Loading again gives the same object, whichever way it is asked for.
    EXPECT_EQ(bundle->LoadAsset<Texture2D>("ui/icon").Get(), icon.Get());
    // The material is already loaded, so the request is finished when it is returned and no wait
    // is needed before IsDone().
    auto again = bundle->LoadAssetAsync<Material>("fx/blur");
    EXPECT_TRUE(again->IsDone());
    EXPECT_EQ(again->Get().Get(), blur.Get());
}

TEST_F(AssetBundleTest, EveryAssetMadeByABundleCarriesItsNameAndBundle) {
    auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(EveryKind(), "every.jpg"));
    // The name is the last part of the path, "notes" for "config/notes", and the suffix appears in
    // neither. ASSERT_NE leaves just this lambda when it fails, not the test.
    const auto expectNamed = [&](const Asset* asset, const std::string& name, const std::string& path) {
        ASSERT_NE(asset, nullptr) << path;
        EXPECT_EQ(asset->GetName(), name) << path;
        EXPECT_EQ(asset->PathInBundle(), path);
        EXPECT_EQ(asset->GetBundle(), bundle.get()) << path;
    };
    expectNamed(bundle->LoadAsset<TextAsset>("config/notes").Get(), "notes", "config/notes");
    expectNamed(bundle->LoadAsset<TextAsset>("gamedll").Get(), "gamedll", "gamedll");
    expectNamed(bundle->LoadAsset<Material>("fx/blur").Get(), "blur", "fx/blur");
    auto icon = bundle->LoadAssetAsync<Texture2D>("ui/icon");
    auto enemy = bundle->LoadAssetAsync<PrefabAsset>("ui/enemy");
    // Get() is called without waiting first, so it has to see the load through before it returns.
    expectNamed(icon->Get().Get(), "icon", "ui/icon");
    expectNamed(enemy->Get().Get(), "enemy", "ui/enemy");
    icon.reset();
    enemy.reset();

    // An asset made by hand has no path to take a name from and belongs to no bundle.
    const Material made("Blur");
    EXPECT_EQ(made.GetName(), "");
    EXPECT_EQ(made.GetBundle(), nullptr);

    // Detached assets keep their names; the bundle they name is gone with its object.
    Ref<Material> blur = bundle->LoadAsset<Material>("fx/blur");
    bundle->Unload(false);
    EXPECT_EQ(blur->GetName(), "blur");
    // Unloading does not destroy the bundle object, so it can still be named; the next step
    // destroys it and the pointer must turn null rather than dangle.
    EXPECT_EQ(blur->GetBundle(), bundle.get());
    bundle.reset();
    EXPECT_EQ(blur->GetBundle(), nullptr);
    // The order matters: UnloadUnused() keeps an object that a Ref still observes, so blur is let
    // go first. A leftover would break the test that expects the shared store to hold 0 objects.
    blur = nullptr;
    DetachedAssets::Instance().UnloadUnused();
}

// The name is taken by value, so that the suspended coroutine owns it; bundle, events and result
// are references and have to outlive the routine. The events recorded before and after the await
// show when it was suspended.
Routine AwaitTexture(AssetBundle& bundle, std::string name, std::vector<std::string>& events,
                     Ref<Texture2D>& result) {
    events.push_back("requested");
    result = co_await bundle.LoadAssetAsync<Texture2D>(name);
    events.push_back(result ? "loaded" : "absent");
}

TEST_F(AssetBundleTest, AudioOfEveryContainerIsStoredUnderItsSuffixAndLoads) {
    using keel::test::ToneCodec;
    AssetBundleWriter writer;
    for (const ToneCodec codec : {ToneCodec::Wav, ToneCodec::Flac, ToneCodec::Vorbis, ToneCodec::Mp3}) {
        writer.AddAudio("sfx/" + std::string(keel::test::ToneCodecName(codec)),
                        keel::test::ToneFile({codec, 1, 22050, 2205, 3}));
    }
    // Unknown content is refused while writing, not when the bundle is loaded, and the list of
    // names below shows that it leaves no entry behind.
    EXPECT_THROW(writer.AddAudio("sfx/text", AsBytes("not audio at all")), engine::Exception);
    const auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(writer.ToBytes(), "sfx.jpg"));
    ASSERT_NE(bundle, nullptr);
    // No suffix is passed to AddAudio(), so it has to come from the content: the asset named
    // "sfx/vorbis" is stored as .ogg.
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"sfx/wav.wav", "sfx/flac.flac", "sfx/vorbis.ogg", "sfx/mp3.mp3"}));
    for (const char* name : {"sfx/wav", "sfx/flac", "sfx/vorbis", "sfx/mp3"}) {
        const Ref<AudioClip> clip = bundle->LoadAsset<AudioClip>(name);
        ASSERT_TRUE(clip) << name;
        EXPECT_EQ(clip->Frequency(), 22050) << name;
        // At least, not exactly: a lossy codec such as MP3 works in blocks of fixed size and may
        // decode to more samples than went in.
        EXPECT_GE(clip->Samples(), 2205) << name;
    }
}

TEST_F(AssetBundleTest, RoutineAwaitsAnAsyncLoadAndGetsTheBundlesObject) {
    auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(EveryKind()));
    Host& host = world->CreateObject("host").AddComponent<Host>();
    std::vector<std::string> events;
    Ref<Texture2D> icon;
    Ref<Texture2D> missing;

    // StartRoutine() runs the routine up to its first await, so both have recorded "requested"
    // before either has a result.
    host.StartRoutine(AwaitTexture(*bundle, "ui/icon", events, icon));
    host.StartRoutine(AwaitTexture(*bundle, "ui/nothing", events, missing));
    EXPECT_EQ(events, (std::vector<std::string>{"requested", "requested"}));

    // Makes sure the loads have ended, so that the unchanged event count can only mean that the
    // routines wait for a frame.
    TaskPool::Instance().WaitAll();
    EXPECT_EQ(events.size(), 2u) << "a routine resumes only in a frame";
    world.Frame();
    // One frame resumes both, in the order they were started. An absent asset gives the routine an
    // empty Ref and does not throw.
    EXPECT_EQ(events, (std::vector<std::string>{"requested", "requested", "loaded", "absent"}));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->Width(), 640);
    // Loading the same name directly gives the object the routine received, so the asynchronous
    // path does not make a second copy.
    EXPECT_EQ(bundle->LoadAsset<Texture2D>("ui/icon").Get(), icon.Get());
    EXPECT_FALSE(missing);
}

TEST_F(AssetBundleTest, AsyncLoadFinishingAfterUnloadOrCancelGivesNothing) {
    auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(EveryKind(), "every.jpg"));
    auto unloaded = bundle->LoadAssetAsync<TextAsset>("config/notes");
    auto cancelled = bundle->LoadAssetAsync<Texture2D>("ui/icon");
    // Cancelling twice must be harmless, and the request counts as done at once, whether or not
    // its task has run.
    cancelled->Cancel();
    cancelled->Cancel();
    EXPECT_TRUE(cancelled->IsDone());
    // Whether the pool has already read the notes at this moment is not fixed; the result has to
    // be empty either way.
    bundle->Unload(true);

    EXPECT_FALSE(unloaded->Get());
    EXPECT_THAT(unloaded->Error(), HasSubstr("unloaded"));
    EXPECT_FALSE(cancelled->Get());
    // The first ending stands: the bundle was unloaded after the cancel, yet the reason is still
    // "cancelled".
    EXPECT_EQ(cancelled->Error(), "cancelled");
    // A request to an unloaded bundle is finished from the start and gives an empty Ref.
    auto late = bundle->LoadAssetAsync<TextAsset>("config/notes");
    EXPECT_TRUE(late->IsDone());
    EXPECT_FALSE(late->Get());
    // Lets the tasks end before the bundle and the world are destroyed, and keeps them from
    // running on into the next test.
    TaskPool::Instance().WaitAll();
}

TEST_F(AssetBundleTest, UnloadWithObjectsEmptiesRefsAndWithoutKeepsThemDetached) {
    DetachedAssets& detached = DetachedAssets::Instance();
    auto freed = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(EveryKind()));
    const Ref<TextAsset> freedText = freed->LoadAsset<TextAsset>("config/notes");
    const Ref<Texture2D> freedIcon = freed->LoadAsset<Texture2D>("ui/icon");
    ASSERT_TRUE(freedText && freedIcon);
    // The Refs are still in scope here and do not keep their objects alive: they turn empty, and
    // nothing goes to the detached store.
    freed->Unload(true);
    EXPECT_FALSE(freedText);
    EXPECT_FALSE(freedIcon);
    EXPECT_EQ(detached.Count(), 0u);

    auto kept = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(EveryKind()));
    Ref<TextAsset> keptText = kept->LoadAsset<TextAsset>("config/notes");
    ASSERT_TRUE(kept->LoadAsset<Texture2D>("ui/icon"));  // observed by no Ref after this line
    // The first unload decides what becomes of the objects. If the second one acted, keptText
    // would be empty below.
    kept->Unload(false);
    kept->Unload(true);  // a second unload does nothing
    EXPECT_FALSE(kept->IsLoaded());
    EXPECT_FALSE(kept->Contains("config/notes", AssetKind::Text));
    EXPECT_FALSE(kept->LoadAsset<TextAsset>("config/notes"));
    // Destroying the bundle must not free the two objects either, since they no longer belong to
    // it.
    kept.reset();
    ASSERT_TRUE(keptText);
    EXPECT_EQ(keptText->Text(), "hello");
    EXPECT_EQ(detached.Count(), 2u);

    // Of the two detached objects the texture has no Ref and goes now; the text goes once keptText
    // is cleared, so the count runs 2, 1, 0.
    EXPECT_EQ(detached.UnloadUnused(), 1u);
    EXPECT_TRUE(keptText);
    keptText = nullptr;
    EXPECT_EQ(detached.UnloadUnused(), 1u);
    EXPECT_EQ(detached.Count(), 0u);

    // Destroying a bundle is unloading it with its objects.
    auto dropped = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(EveryKind()));
    const Ref<Material> blur = dropped->LoadAsset<Material>("fx/blur");
    ASSERT_TRUE(blur);
    dropped.reset();
    EXPECT_FALSE(blur);
}

TEST_F(AssetBundleTest, ParallelLoadsFromOneFileReadEveryEntryIntact) {
    constexpr int kEntries = 48;
    AssetBundleWriter writer;
    // Entries differ in length, letter and number, so bytes taken from the wrong place cannot go
    // unnoticed. Entry 0 is 50,000 times "a" and then "0"; entry 47 is 97,000 times "v" and then
    // "47". Letters repeat after 26 entries, but the length and the number still differ.
    auto content = [](int i) {
        return std::string(50'000 + i * 1'000, static_cast<char>('a' + i % 26)) + std::to_string(i);
    };
    for (int i = 0; i < kEntries; ++i) {
        writer.AddText("t/" + std::to_string(i), content(i));
    }
    const auto file = world.writableFolder() / "many.jpg";
    writer.WriteFile(file);
    auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromFile(file));
    ASSERT_NE(bundle, nullptr);

    // The requests are all started before the first Get(), so that loads can overlap on the one
    // open file.
    std::vector<std::shared_ptr<AssetLoadRequest<TextAsset>>> requests;
    for (int i = 0; i < kEntries; ++i) {
        requests.push_back(bundle->LoadAssetAsync<TextAsset>("t/" + std::to_string(i)));
    }
    for (int i = 0; i < kEntries; ++i) {
        const Ref<TextAsset> text = requests[i]->Get();
        ASSERT_TRUE(text) << requests[i]->Error();
        EXPECT_EQ(text->Text(), content(i));
    }
}

TEST_F(AssetBundleTest, BundleThatCannotOpenSaysWhy) {
    const std::vector<std::uint8_t> valid = EveryKind();
    struct Case {
        const char* label;
        std::filesystem::path file;
        const char* reason;
    };
    // A zip archive keeps its directory at the end. The truncated row therefore begins like a good
    // bundle but has lost the part needed to open it.
    const std::vector<Case> cases{
        {"missing", world.writableFolder() / "absent.jpg", "No such file or directory"},
        {"folder", world.writableFolder(), "not a regular file"},
        {"empty", WriteFile("empty.jpg", {}), "not a zip archive"},
        {"text", WriteFile("text.jpg", AsBytes("<html>503 Service Unavailable</html>")), "not a zip archive"},
        {"truncated", WriteFile("half.jpg", {valid.begin(), valid.begin() + valid.size() / 2}),
         "not a zip archive"},
    };
    for (const Case& c : cases) {
        // Opening does not throw for these inputs: the outcome holds either the bundle or a text
        // with the path and the reason.
        const engine::Outcome<std::unique_ptr<AssetBundle>> bundle = AssetBundle::LoadFromFile(c.file);
        EXPECT_FALSE(bundle.IsSuccess()) << c.label;
        EXPECT_THAT(bundle.GetError(), HasSubstr(c.file.string())) << c.label;
        EXPECT_THAT(bundle.GetError(), HasSubstr(c.reason)) << c.label;
    }
    // These bytes begin with the signature of a zip entry but have no directory. The name passed
    // in takes the place of a path in the error.
    const engine::Outcome<std::unique_ptr<AssetBundle>> fromMemory =
        AssetBundle::LoadFromMemory(AsBytes("PK\x03\x04 but nothing else"), "net.jpg");
    EXPECT_FALSE(fromMemory.IsSuccess());
    EXPECT_EQ(fromMemory.GetError(), "net.jpg: not a zip archive");
    EXPECT_EQ(world.log().Entries().size(), 0u) << "opening never logs; the caller reports";
}

TEST_F(AssetBundleTest, BrokenAssetLoadsAsNothingAndTheLogSaysWhy) {
    // A long run of one letter can be found again in the finished archive and is not mistaken for
    // another entry's data.
    const std::string pattern(4096, 'q');
    std::vector<std::uint8_t> badCrcPng = PngImage(64, 64);
    // The width fills bytes 16 to 19, after 8 bytes of signature, 4 of length and 4 of type.
    // Flipping the lowest bit turns 64 into 65, a size that is fine in itself, so just the
    // checksum gives it away.
    badCrcPng[19] ^= 0x01;  // a width byte: the header CRC no longer matches
    std::vector<std::uint8_t> truncatedOgg = keel::test::ToneFile({keel::test::ToneCodec::Vorbis});
    truncatedOgg.resize(100);
    std::vector<std::uint8_t> adpcmWav = WavFile(1, 8000, 10);
    // Byte 20 begins the format tag, after 12 bytes of RIFF header and 8 of chunk header. 1 is
    // plain PCM and 2 is Microsoft ADPCM, while the data is still PCM.
    adpcmWav[20] = 2;
    std::vector<std::uint8_t> noDataWav = WavFile(1, 8000, 10);
    // 12 bytes of RIFF header and 24 of format chunk make 36, so the file ends right before its
    // "data" chunk.
    noDataWav.resize(36);

    // Entries are stored uncompressed, so the pattern stands in the archive byte for byte and can
    // be damaged below. The other entries are sound as zip entries and broken in their content;
    // short.png, for one, ends at byte 20, after the width and before the height.
    std::vector<std::uint8_t> zip = ZipBuilder(ZipBuilder::Compression::Store)
                                        .Add("crc.bytes", pattern)
                                        .Add("sig.png", "GIF89a not a png at all, long enough to pass")
                                        .Add("crc.png", AsText(badCrcPng))
                                        .Add("empty.png", AsText(PngImage(0, 16)))
                                        .Add("short.png", AsText(PngImage(4, 4)).substr(0, 20))
                                        .Add("riff.wav", "OggS not a wav file")
                                        .Add("cut.ogg", AsText(truncatedOgg))
                                        .Add("adpcm.wav", AsText(adpcmWav))
                                        .Add("nodata.wav", AsText(noDataWav))
                                        .Add("noshader.mat", R"({"floats": {"_A": 1}})")
                                        .Add("fraction.mat", R"({"shader": "S", "ints": {"_N": 1.5}})")
                                        .Add("html.prefab", "<html></html>")
                                        .Add("list.scene", "[1, 2]")
                                        .Build();
    // Corrupt the stored data of crc.bytes: its CRC check must fail.
    const auto at = std::search(zip.begin(), zip.end(), pattern.begin(), pattern.end());
    // Must stop the test, since the next line would otherwise write beyond the end of the archive.
    ASSERT_NE(at, zip.end());
    // Changes one byte of data and leaves the recorded CRC and the directory alone, so the archive
    // still opens and the fault appears when this entry is loaded.
    at[100] = 'x';
    auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(zip, "broken.jpg"));
    ASSERT_NE(bundle, nullptr);

    // The asset type is a template argument and differs from row to row, so a row carries its load
    // as a function. It runs in the loop, after the log has been cleared.
    struct Case {
        const char* entry;
        std::function<bool()> load;
        const char* reason;
    };
    // "crc" is used twice on purpose: crc.bytes and crc.png share the name, and the type asked for
    // decides which one is read.
    const std::vector<Case> cases{
        {"crc.bytes", [&] { return bool(bundle->LoadAsset<TextAsset>("crc")); }, "CRC error"},
        {"sig.png", [&] { return bool(bundle->LoadAsset<Texture2D>("sig")); }, "not a PNG image"},
        {"crc.png", [&] { return bool(bundle->LoadAsset<Texture2D>("crc")); }, "header CRC mismatch"},
        {"empty.png", [&] { return bool(bundle->LoadAsset<Texture2D>("empty")); }, "size 0 x 16"},
        {"short.png", [&] { return bool(bundle->LoadAsset<Texture2D>("short")); }, "truncated PNG"},
        {"riff.wav", [&] { return bool(bundle->LoadAsset<AudioClip>("riff")); }, "not a readable audio file"},
        {"cut.ogg", [&] { return bool(bundle->LoadAsset<AudioClip>("cut")); }, "not a readable audio file"},
        {"adpcm.wav", [&] { return bool(bundle->LoadAsset<AudioClip>("adpcm")); },
         "not a readable audio file: Error in ADPCM WAV file"},
        {"nodata.wav", [&] { return bool(bundle->LoadAsset<AudioClip>("nodata")); }, "No 'data' chunk"},
        {"noshader.mat", [&] { return bool(bundle->LoadAsset<Material>("noshader")); }, "no shader name"},
        {"fraction.mat", [&] { return bool(bundle->LoadAsset<Material>("fraction")); },
         "integer parameter _N"},
        {"html.prefab", [&] { return bool(bundle->LoadAsset<PrefabAsset>("html")); }, "not a JSON document"},
        {"list.scene", [&] { return bool(bundle->LoadAsset<SceneAsset>("list")); }, "no \"objects\" array"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the single entry found afterwards belongs to this load.
        // It has to name the bundle, the entry with its suffix and the reason.
        world.log().Clear();
        EXPECT_FALSE(c.load()) << c.entry;
        const auto entries = world.log().Entries();
        ASSERT_EQ(entries.size(), 1u) << c.entry;
        EXPECT_EQ(entries[0].type, LogType::Error);
        EXPECT_THAT(entries[0].line, HasSubstr("[AssetBundle] broken.jpg: cannot load")) << c.entry;
        EXPECT_THAT(entries[0].line, HasSubstr(std::string("(entry ") + c.entry + ")"));
        EXPECT_THAT(entries[0].line, HasSubstr(c.reason)) << c.entry;
    }

    // The asynchronous path reports the same, through the handle and the log.
    world.log().Clear();
    // The entry failed to load once already, and the failure is reported again in full, not passed
    // over in silence.
    auto request = bundle->LoadAssetAsync<TextAsset>("crc");
    EXPECT_FALSE(request->Get());
    EXPECT_THAT(request->Error(), HasSubstr("CRC error"));
    // The log must contain the handle's own text, so the caller and the log are told the same
    // reason.
    EXPECT_TRUE(world.log().Contains(request->Error()));
}

}  // namespace
}  // namespace engine
