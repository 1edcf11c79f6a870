#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>

#include "platform/assets/AssetKind.h"
#include "platform/assets/LoadedAssetTable.h"
#include "platform/core/Log.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"

namespace engine {

// The handle of one asynchronous asset load (AssetBundle::LoadAssetAsync). Pollable, so a routine
// can `co_await` it and receives the Ref that Get() returns.
//
// Threads: reading, inflating and decoding run as a Task on the pool and produce plain data only.
// The engine object is made on the main thread, in the first Get(), and kept by the bundle; a
// bundle unloaded before that gets nothing. The handle itself is used on the main thread only.
template <BundleAsset T>
class AssetLoadRequest {
public:
    using Work = Task<typename T::Data>;

    // A load that is over already: a loaded asset, or nothing with the reason.
    AssetLoadRequest(Ref<T> asset, std::string error)
        : m_result(std::move(asset)), m_error(std::move(error)) {}
    // A load in flight. `context` ("[AssetBundle] NAME: cannot load ...") begins its error texts.
    AssetLoadRequest(std::weak_ptr<LoadedAssetTable> table, std::string name, std::string context, Work work)
        : m_table(std::move(table)),
          m_name(std::move(name)),
          m_context(std::move(context)),
          m_work(std::move(work)) {}

    bool IsDone() const { return m_cancelled || !m_work || m_work->IsDone(); }

    // The asset, waiting for the work if it still runs. Empty when the asset is absent, unreadable
    // (the reason is also written to the engine log as an error), cancelled, or when its bundle was
    // unloaded before the result was taken.
    Ref<T> Get() {
        Finish();
        return m_result;
    }
    // Why Get() is empty; empty when it is not.
    const std::string& Error() {
        Finish();
        return m_error;
    }

    // Get() comes back empty with the error "cancelled"; work that has not started never runs.
    // Does nothing once the result was taken, so a second call changes nothing.
    void Cancel() {
        if (m_finished || m_cancelled) {
            return;
        }
        m_cancelled = true;
        if (m_work) {
            m_work->Cancel();
        }
    }

private:
    void Finish() {
        if (m_finished) {
            return;
        }
        m_finished = true;
        if (m_cancelled) {
            m_result = nullptr;
            m_error = "cancelled";
            return;
        }
        if (!m_work) {
            return;
        }
        std::optional<typename T::Data> data;
        try {
            data.emplace(std::move(m_work->Get()));
        } catch (const std::exception& error) {
            m_error = m_context + ": " + error.what();
            Log::Error(m_error);
            return;
        }
        const std::shared_ptr<LoadedAssetTable> table = m_table.lock();
        if (!table) {
            m_error = m_context + ": the bundle was unloaded";
            return;
        }
        m_result = &table->KeepNew<T>(m_name, std::move(*data));
    }

    std::weak_ptr<LoadedAssetTable> m_table;
    std::string m_name;
    std::string m_context;
    std::optional<Work> m_work;
    Ref<T> m_result;
    std::string m_error;
    bool m_cancelled = false;
    bool m_finished = false;
};

}  // namespace engine
