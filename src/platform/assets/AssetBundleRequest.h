#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets/ContentCache.h"
#include "platform/core/Hash128.h"
#include "platform/core/Outcome.h"
#include "platform/core/Task.h"

namespace engine {

class AssetBundle;
class BundleArchive;
class WebRequest;

// Loads an asset bundle from an address (http(s)://, file://, a plain path, jar:file://...; see
// WebRequest), optionally through the content cache, keyed by a version or a hash. Pollable, so a
// routine can `co_await` it and receives what Get() returns.
//
// A local file (file://PATH, a plain PATH, jar:file://PATH of a file, not of an entry in it) is
// opened in place on the task pool: the bundle reads it on demand and keeps one descriptor open
// while it is loaded; nothing is copied and the content cache is not used. A remote address goes
// through the cache when there is a key: with a cached copy the bundle opens from the cached file
// and nothing is requested; a cached copy that does not open is removed and the address fetched
// instead. Otherwise the address is fetched, the bytes are opened as a bundle on the task pool and,
// with a key, stored in the cache. A copy that cannot be stored is logged as a warning; the bundle
// is still delivered.
//
// Exactly one outcome once IsDone(): Error() set (nothing arrived: the file or the address is not
// there, which IsNotFound() tells apart, the transfer or the opening of the file failed, the
// process is out of file descriptors, or the request was aborted), or BundleError() set (bytes
// arrived but are not a bundle; nothing was cached), or a bundle for Get().
//
// Threads: main thread only. IsDone() moves the request on from the transfer to the opening, so
// it must be polled (the frame loop does that); the bundle object is made in Get(). Releasing the
// last handle of an unfinished request aborts its transfer.
class AssetBundleRequest {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Without the content cache.
    static std::shared_ptr<AssetBundleRequest> Get(std::string url);
    // Through ContentCache::ForWorld() (so a world must be live); version 0 and the all-zero hash
    // mean "no cache".
    static std::shared_ptr<AssetBundleRequest> Get(std::string url, std::uint32_t version);
    static std::shared_ptr<AssetBundleRequest> Get(std::string url, const Hash128& hash);
    // Through the given cache.
    static std::shared_ptr<AssetBundleRequest> Get(std::string url, ContentCache::Key key,
                                                   ContentCache cache);

    AssetBundleRequest(Passkey, std::string url, std::optional<ContentCache::Key> key,
                       std::optional<ContentCache> cache);
    ~AssetBundleRequest();
    AssetBundleRequest(const AssetBundleRequest&) = delete;
    AssetBundleRequest& operator=(const AssetBundleRequest&) = delete;

    const std::string& Url() const { return m_url; }
    bool IsDone() const;
    // The transfer's error text; empty when the bytes arrived or came from the cache.
    const std::string& Error() const { return m_error; }
    // Whether Error() is set because the file does not exist or the server answered 404 or 410.
    bool IsNotFound() const { return m_notFound; }
    // Why the bytes that arrived are not a bundle; empty otherwise.
    const std::string& BundleError() const { return m_bundleError; }
    // The HTTP status; 0 for files, the cache and failures without a response.
    long ResponseCode() const;
    // Body bytes received so far.
    std::uint64_t DownloadedBytes() const;

    // The bundle, handed over once: null before IsDone(), after a failure and on later calls.
    std::unique_ptr<AssetBundle> Get();

    // Ends the request at once with the error "aborted". Does nothing to a finished request, so a
    // second call changes nothing.
    void Abort();
    // Blocks until done or until the timeout passes; returns IsDone(). For tools and tests.
    bool WaitForCompletion(std::chrono::milliseconds timeout);

private:
    struct Opened {
        std::shared_ptr<const BundleArchive> archive;
        std::string error;  // not a bundle
        std::string warning;
        std::string transferError;  // nothing to open
        bool notFound = false;

        static Opened From(Outcome<std::shared_ptr<BundleArchive>> archive);
        static Opened FromLocalFile(const std::string& file);
        static Opened Missing(std::string transferError, bool notFound);
    };

    void StartTransfer() const;
    void StartOpeningLocal(const std::string& file) const;
    void StartOpeningCached(const std::filesystem::path& file) const;
    void StartOpeningReceived() const;
    // Moves on to the next step when the current one is over. Const because IsDone() polls it.
    void Advance() const;

    const std::string m_url;
    const std::optional<ContentCache::Key> m_key;
    const std::optional<ContentCache> m_cache;

    mutable std::shared_ptr<WebRequest> m_transfer;
    mutable std::optional<Task<Opened>> m_opening;
    mutable bool m_openingCached = false;
    mutable bool m_done = false;
    mutable std::string m_error;
    mutable std::string m_bundleError;
    mutable bool m_notFound = false;
    mutable std::shared_ptr<const BundleArchive> m_archive;
};

}  // namespace engine
