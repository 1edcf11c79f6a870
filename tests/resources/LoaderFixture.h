#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "publisher/AssetBundleWriter.h"
#include "resources/AssetbundleLoader.h"

namespace keel::test {

// The store fixture with loaders on "GameMain": bundles written to the writable folder with a
// bundle list of their real hashes, and requests whose callbacks are recorded in one event list
// ("ok NAME #INDEX", "error NAME 1", "error NAME 2"), so a test reads order and count at once.
class LoaderFixture : public StoreFixture {
public:
    struct Bundle {
        std::string name;
        engine::AssetBundleWriter contents;
        std::vector<std::string> deps;
        // False: listed (with its hash and dependencies) but not written.
        bool onDisk = true;
    };

    LoaderFixture();
    ~LoaderFixture();

    // Writes the bundles and the list naming them.
    void Publish(std::vector<Bundle> bundles);
    // A bundle of text assets "a", "b", ... (`count` of them), each holding its own name.
    static engine::AssetBundleWriter Texts(int count);

    AssetbundleLoader& AddLoader();
    AssetbundleLoader& loader() { return *m_Loader; }
    // Initializes `target` for "codeconfig" and steps until it reports; the reported success.
    bool InitLoader(AssetbundleLoader& target);

    // A text request whose callbacks append to events().
    std::shared_ptr<ABRequest> Request(const std::string& bundle, const std::string& asset,
                                       AssetbundleLoader* target = nullptr);
    std::vector<std::string>& events() { return m_Events; }
    // Frames (each after the task pool is idle) until no loader has a batch; how many.
    int Settle();

private:
    std::vector<std::string> m_Events;
    AssetbundleLoader* m_Loader = nullptr;
    std::vector<engine::Ref<AssetbundleLoader>> m_Loaders;
};

}  // namespace keel::test
