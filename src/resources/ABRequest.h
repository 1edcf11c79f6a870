#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/assets/AssetType.h"
#include "resources/ABRequestResult.h"
#include "resources/ResData.h"

// One load request of an AssetbundleLoader, and the caller's handle to cancel or release it.
//
// The caller fills in what to load and the callbacks; the loader assigns LoadIndex and abRefId
// when it queues the request, and owns the state flags from then on. Each queued request gets
// exactly one terminal callback: sharpFunc once served, or sharpErrorFunc with LoadError when its
// asset or bundle could not be had, or with Cancel when it was released before it was served.
// Main thread only.
struct ABRequest {
    static constexpr std::int64_t kNotQueued = -2147483648;

    using SharpFunc = std::function<void(const KSN::ResData&, const std::any& userData)>;
    using SharpErrorFunc = std::function<void(ABRequestResult)>;

    std::optional<engine::AssetType> assetType;
    std::string mainAssetName;
    // Cleared after a call that returned.
    SharpFunc sharpFunc;
    // Cleared before its call.
    SharpErrorFunc sharpErrorFunc;
    std::function<void()> levelSharpFunc;
    std::int64_t LoadIndex = kNotQueued;
    std::any UserData;
    // The bundle name, relative to the loader's sub-folder; a complete address with fullPath.
    std::string abName;
    bool fullPath = false;
    // The number of the batch the request joined.
    std::int64_t abRefId = 0;
    // Released, cancelled or failed: nothing more happens to it. Set once.
    bool isRelease = false;
    // Served and counted in its batch's count, until released.
    bool isServed = false;
};
