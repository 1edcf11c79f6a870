#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/assets/AnyAssetLoadRequest.h"
#include "resources/ABRequest.h"

// One batch of an AssetbundleLoader: the requests for one bundle that arrived while it was being
// loaded, in arrival order. A request released before it was served leaves a null slot; the list
// never shrinks while the batch runs. Main thread only.
struct ABReqList {
    std::vector<std::shared_ptr<ABRequest>> m_ABReqs;
    // The asset load of each entry once started, by the entry's index; null before and after.
    std::vector<std::shared_ptr<engine::AnyAssetLoadRequest>> m_Loads;
    std::int64_t m_ABRefId = 0;
    // Whether the batch's get of its bundle succeeded, so the batch holds one store reference.
    bool m_HoldsBundle = false;
};
