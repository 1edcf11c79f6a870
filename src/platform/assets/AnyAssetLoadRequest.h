#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/assets/AssetLoadRequest.h"
#include "platform/scene/Object.h"
#include "platform/scene/Ref.h"

namespace engine {

// An asynchronous asset load whose asset type is known only at run time (AssetType): the same
// handle as AssetLoadRequest<T>, with the asset as a Ref<Object>. Pollable, so a routine can
// `co_await` it and receives the Ref that Get() returns.
//
// Threads and ownership as AssetLoadRequest<T>: main thread only; the asset belongs to its bundle.
class AnyAssetLoadRequest {
public:
    virtual ~AnyAssetLoadRequest() = default;

    virtual bool IsDone() const = 0;
    // The asset, waiting for the work if it still runs; empty as AssetLoadRequest<T>::Get.
    virtual Ref<Object> Get() = 0;
    // Why Get() is empty; empty when it is not.
    virtual const std::string& Error() = 0;
    // Get() comes back empty with the error "cancelled"; work that has not started never runs.
    virtual void Cancel() = 0;
};

// The AnyAssetLoadRequest over one AssetLoadRequest<T>.
template <BundleAsset T>
class TypedAnyAssetLoadRequest final : public AnyAssetLoadRequest {
public:
    explicit TypedAnyAssetLoadRequest(std::shared_ptr<AssetLoadRequest<T>> request)
        : m_request(std::move(request)) {}

    bool IsDone() const override { return m_request->IsDone(); }
    Ref<Object> Get() override { return m_request->Get(); }
    const std::string& Error() override { return m_request->Error(); }
    void Cancel() override { m_request->Cancel(); }

private:
    std::shared_ptr<AssetLoadRequest<T>> m_request;
};

}  // namespace engine
