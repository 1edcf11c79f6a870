#include "platform/assets/AssetBundleRequest.h"

#include <utility>

#include "platform/archive/BundleArchive.h"
#include "platform/assets/AssetBundle.h"
#include "platform/core/Log.h"
#include "platform/net/WebFetcher.h"
#include "platform/net/WebRequest.h"
#include "platform/scene/World.h"

namespace engine {

std::shared_ptr<AssetBundleRequest> AssetBundleRequest::Get(std::string url) {
    return std::make_shared<AssetBundleRequest>(Passkey{}, std::move(url), std::nullopt, std::nullopt);
}

std::shared_ptr<AssetBundleRequest> AssetBundleRequest::Get(std::string url, std::uint32_t version) {
    if (version == 0) {
        return Get(std::move(url));
    }
    return Get(std::move(url), ContentCache::Key::ForVersion(version), ContentCache::ForWorld());
}

std::shared_ptr<AssetBundleRequest> AssetBundleRequest::Get(std::string url, const Hash128& hash) {
    if (!hash.IsValid()) {
        return Get(std::move(url));
    }
    return Get(std::move(url), ContentCache::Key::ForHash(hash), ContentCache::ForWorld());
}

std::shared_ptr<AssetBundleRequest> AssetBundleRequest::Get(std::string url, ContentCache::Key key,
                                                            ContentCache cache) {
    return std::make_shared<AssetBundleRequest>(Passkey{}, std::move(url), std::move(key), std::move(cache));
}

AssetBundleRequest::AssetBundleRequest(Passkey, std::string url, std::optional<ContentCache::Key> key,
                                       std::optional<ContentCache> cache)
    : m_url(std::move(url)), m_key(std::move(key)), m_cache(std::move(cache)) {
    if (m_key && m_cache) {
        if (const auto file = m_cache->Find(m_url, *m_key)) {
            StartOpeningCached(*file);
            return;
        }
    }
    StartTransfer();
}

AssetBundleRequest::~AssetBundleRequest() = default;

bool AssetBundleRequest::IsDone() const {
    Advance();
    return m_done;
}

long AssetBundleRequest::ResponseCode() const {
    return m_transfer ? m_transfer->ResponseCode() : 0;
}

std::uint64_t AssetBundleRequest::DownloadedBytes() const {
    return m_transfer ? m_transfer->DownloadedBytes() : 0;
}

std::unique_ptr<AssetBundle> AssetBundleRequest::Get() {
    Advance();
    if (!m_archive) {
        return nullptr;
    }
    return AssetBundle::FromArchive(std::exchange(m_archive, nullptr), m_url);
}

void AssetBundleRequest::Abort() {
    Advance();
    if (m_done) {
        return;
    }
    if (m_transfer) {
        m_transfer->Abort();
    }
    if (m_opening) {
        m_opening->Cancel();
        m_opening.reset();
    }
    m_error = "aborted";
    m_done = true;
}

bool AssetBundleRequest::WaitForCompletion(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (Advance(); !m_done; Advance()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        if (m_opening) {
            m_opening->Wait();
        } else if (m_transfer) {
            m_transfer->WaitForCompletion(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        }
    }
    return true;
}

AssetBundleRequest::Opened AssetBundleRequest::Opened::From(Outcome<std::shared_ptr<BundleArchive>> archive) {
    if (!archive.IsSuccess()) {
        return {nullptr, archive.GetError(), {}};
    }
    return {std::move(archive).TakeValue(), {}, {}};
}

void AssetBundleRequest::StartTransfer() const {
    m_transfer = World::Instance().GetWebFetcher().Get(m_url, {});
}

void AssetBundleRequest::StartOpeningCached(const std::filesystem::path& file) const {
    m_openingCached = true;
    m_opening = Task<Opened>::Run([file] { return Opened::From(BundleArchive::OpenFile(file)); });
}

void AssetBundleRequest::StartOpeningReceived() const {
    m_opening = Task<Opened>::Run([transfer = m_transfer, url = m_url, key = m_key, cache = m_cache] {
        const std::vector<std::uint8_t>& bytes = transfer->Data();
        Opened opened = Opened::From(BundleArchive::OpenMemory(bytes));
        if (opened.archive && key && cache) {
            try {
                cache->Store(url, *key, bytes);
            } catch (const std::exception& error) {
                opened.warning = "[AssetBundleRequest] cannot cache " + url + ": " + error.what();
            }
        }
        return opened;
    });
}

void AssetBundleRequest::Advance() const {
    if (m_done) {
        return;
    }
    if (m_opening) {
        if (!m_opening->IsDone()) {
            return;
        }
        Opened opened = std::move(m_opening->Get());
        m_opening.reset();
        if (!opened.warning.empty()) {
            Log::Warning(opened.warning);
        }
        if (opened.archive) {
            m_archive = std::move(opened.archive);
            m_done = true;
        } else if (std::exchange(m_openingCached, false)) {
            Log::Warning("[AssetBundleRequest] the cached copy of " + m_url + " does not open (" +
                         opened.error + "); fetching it again");
            m_cache->Remove(m_url, *m_key);
            StartTransfer();
        } else {
            m_bundleError = m_url + ": " + opened.error;
            m_done = true;
        }
        return;
    }
    if (m_transfer && m_transfer->IsDone()) {
        if (!m_transfer->Error().empty()) {
            m_error = m_transfer->Error();
            m_done = true;
            return;
        }
        StartOpeningReceived();
    }
}

}  // namespace engine
