/*
 * Builds the environment the loader tests share and turns asynchronous callbacks into strings that
 * can be compared. A test normally publishes bundles, initializes a loader from their list, sends
 * requests and calls Settle, which steps frames until no live loader is busy. Waits that never
 * finish throw with the log attached, so a stuck loader shows up as a failure.
 */
#include "LoaderFixture.h"

#include <stdexcept>

#include "platform/assets/TextAsset.h"
#include "platform/core/TaskPool.h"
#include "platform/scene/World.h"
#include "publisher/AssetBundleManifestWriter.h"

namespace keel::test {

LoaderFixture::LoaderFixture() {
    m_Loader = &AddLoader();
}

// The static hooks may hold lambdas that refer to the finished test, so they are cleared before
// another test can run them. Waiting for the pool lets background work end before the base fixture
// is torn down.
LoaderFixture::~LoaderFixture() {
    AssetbundleLoader::OnLoadYieldReturnNullInsert = nullptr;
    AssetbundleLoader::OnABloadInsert = nullptr;
    AssetbundleLoader::OnAssetLoadInsert = nullptr;
    AssetbundleLoader::OnLoadFinishInsert = nullptr;
    AssetbundleLoader::GM_TestDelay = 0;
    engine::TaskPool::Instance().WaitAll();
}

void LoaderFixture::Publish(std::vector<Bundle> bundles) {
    engine::AssetBundleManifestWriter list;
    for (Bundle& bundle : bundles) {
        // Serialized once, so the listed hash matches the written file exactly; a bundle kept off
        // disk is still listed with its hash.
        const std::vector<std::uint8_t> bytes = bundle.contents.ToBytes();
        if (bundle.onDisk) {
            WriteWritable(bundle.name, bytes);
        }
        list.Add(bundle.name, HashOf(bytes), bundle.deps);
    }
    WriteWritable(kList, list.ToBundle());
}

engine::AssetBundleWriter LoaderFixture::Texts(int count) {
    engine::AssetBundleWriter writer;
    for (int i = 0; i < count; ++i) {
        // A count of 3 gives a, b, c; names stay letters up to a count of 26.
        const std::string name(1, static_cast<char>('a' + i));
        writer.AddText(name, name);
    }
    return writer;
}

AssetbundleLoader& LoaderFixture::AddLoader() {
    // Later calls reuse the object, so several loaders can sit side by side on it.
    engine::SceneObject* gameMain = world()->FindRoot("GameMain");
    if (gameMain == nullptr) {
        gameMain = &world()->CreateObject("GameMain");
        gameMain->DontDestroyOnLoad();
    }
    AssetbundleLoader& added = gameMain->AddComponent<AssetbundleLoader>();
    m_Loaders.emplace_back(added);
    return added;
}

bool LoaderFixture::InitLoader(AssetbundleLoader& target) {
    // Empty means no report yet, which keeps a reported failure distinct from silence.
    std::optional<bool> reported;
    target.Initialize("codeconfig", kList, [&](bool success) { reported = success; });
    if (!StepUntil([&] { return reported.has_value(); })) {
        throw std::runtime_error("the loader never reported its list" + DumpLog());
    }
    return *reported;
}

std::shared_ptr<ABRequest> LoaderFixture::Request(const std::string& bundle, const std::string& asset,
                                                  AssetbundleLoader* target) {
    return (target != nullptr ? *target : *m_Loader)
        .LoadAssetAsync(
            engine::AssetType::Of<engine::TextAsset>(), bundle, asset,
            [this, asset](const KSN::ResData& data, const std::any&) {
                // The cast relies on the request asking for TextAsset. Recording the text rather
                // than the requested name exposes a wrongly delivered asset.
                const auto& text = static_cast<const engine::TextAsset&>(*data.m_Obj);
                m_Events.push_back("ok " + text.Text() + " #" + std::to_string(data.m_Id));
            },
            [this, asset](ABRequestResult result) {
                m_Events.push_back("error " + asset + " " + std::to_string(static_cast<int>(result)));
            });
}

int LoaderFixture::Settle() {
    const auto busy = [&] {
        for (const engine::Ref<AssetbundleLoader>& each : m_Loaders) {
            // A loader destroyed during the test counts as idle.
            if (each && each->HasLoading()) {
                return true;
            }
        }
        return false;
    };
    int frames = 0;
    const bool settled = StepUntil([&] {
        if (!busy()) {
            return true;
        }
        // Finishing background work before each frame keeps the frame count independent of thread
        // timing. Two busy checks followed by an idle one return 2; an idle start returns 0.
        engine::TaskPool::Instance().WaitAll();
        ++frames;
        return false;
    });
    if (!settled) {
        throw std::runtime_error("the loaders never settled" + DumpLog());
    }
    return frames;
}

}  // namespace keel::test
