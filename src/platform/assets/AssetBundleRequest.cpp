/*
 * Brings a bundle from an address to an opened archive in steps, with the archive work on the task
 * pool. The constructor picks the route: a local file, a cached copy, or a transfer whose bytes
 * are then opened and perhaps cached. After that the request moves on only inside Advance, which
 * IsDone, Get, Abort and WaitForCompletion call, so a caller has to keep polling or wait. Each
 * task returns an Opened, and Advance turns it into the archive, an error or a fresh transfer.
 * Once m_done is set, Advance changes nothing more.
 */
#include "platform/assets/AssetBundleRequest.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/archive/BundleArchive.h"
#include "platform/assets/AssetBundle.h"
#include "platform/core/Log.h"
#include "platform/net/WebAddress.h"
#include "platform/net/WebFetcher.h"
#include "platform/net/WebRequest.h"
#include "platform/scene/World.h"

namespace engine {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length test comes first because a view has no terminator to stop strncasecmp at its end.
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool HasScheme(std::string_view address) {
    const auto end = address.find("://");
    return end != std::string_view::npos && end > 0 &&
           std::all_of(address.begin(), address.begin() + end, [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
           });
}

// The file a local address names as it stands (see WebRequest): file://PATH, jar:file://PATH
// without an entry, or a plain PATH. Nothing for remote addresses and for entries of archives.
std::optional<std::string> LocalFile(std::string_view address) {
    constexpr std::string_view kJarHeader = "jar:file://";
    constexpr std::string_view kFileHeader = "file://";
    if (StartsWithNoCase(address, kJarHeader)) {
        const std::string_view path = address.substr(kJarHeader.size());
        return path.find("!/") == std::string_view::npos ? std::optional<std::string>(path) : std::nullopt;
    }
    if (StartsWithNoCase(address, kFileHeader)) {
        return std::string(address.substr(kFileHeader.size()));
    }
    return HasScheme(address) ? std::nullopt : std::optional<std::string>(address);
}

}  // namespace

std::shared_ptr<AssetBundleRequest> AssetBundleRequest::Get(std::string url) {
    return std::make_shared<AssetBundleRequest>(Passkey{}, std::move(url), std::nullopt, std::nullopt);
}

std::shared_ptr<AssetBundleRequest> AssetBundleRequest::Get(std::string url, std::uint32_t version) {
    // Version 0, like an invalid hash below, means no key, and without a key the cache is neither
    // searched nor written.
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
    // Comes before the cache lookup, so a local file is opened where it lies and is not copied
    // into the cache even when a key was given.
    if (const std::optional<std::string> file = LocalFile(m_url)) {
        StartOpeningLocal(*file);
        return;
    }
    if (m_key && m_cache && IsWebAddress(m_url)) {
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
    // Moves the archive out, so one call gets the bundle and later calls return null, as they do
    // before the end and after a failure.
    return AssetBundle::FromArchive(std::exchange(m_archive, nullptr), m_url);
}

void AssetBundleRequest::Abort() {
    // Takes in a step that has just finished, so a request that is already complete keeps its
    // result instead of turning into an aborted one.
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
    // Advance runs before the first look at the clock, so even a zero timeout collects a step that
    // is already finished.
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
    Opened opened;
    if (archive.IsSuccess()) {
        opened.archive = std::move(archive).TakeValue();
    } else {
        opened.error = archive.GetError();
    }
    return opened;
}

// For files that could not be opened at all: Advance reports this text in m_error, as it does a
// failed transfer, while the error set by From ends up in m_bundleError.
AssetBundleRequest::Opened AssetBundleRequest::Opened::Missing(std::string transferError, bool notFound) {
    Opened opened;
    opened.transferError = std::move(transferError);
    opened.notFound = notFound;
    return opened;
}

AssetBundleRequest::Opened AssetBundleRequest::Opened::FromLocalFile(const std::string& file) {
    // Tried first so that a missing file and a process out of descriptors are told apart from a
    // file that is no bundle.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        // Saved at once, since building the messages below may change errno.
        const int error = errno;
        // ENOTDIR means that a part of the path used as a folder is something else, so the file
        // cannot exist there either.
        if (error == ENOENT || error == ENOTDIR) {
            return Missing("file not found: " + file, true);
        }
        if (error == EMFILE || error == ENFILE) {
            return Missing("cannot open " + file +
                               ": too many open files (every loaded bundle keeps its file open; the descriptor "
                               "limit of the process is reached)",
                           false);
        }
        return Missing("cannot open " + file + ": " + std::strerror(error), false);
    }
    ::close(descriptor);
    return From(BundleArchive::OpenFile(file));
}

// Const, like the other Start functions, because IsDone() const reaches them through Advance.
void AssetBundleRequest::StartTransfer() const {
    m_transfer = World::Instance().GetWebFetcher().Get(m_url, {});
}

void AssetBundleRequest::StartOpeningLocal(const std::string& file) const {
    // The path is captured by copy, as the caller's string may be gone before the task runs.
    m_opening = Task<Opened>::Run([file] { return Opened::FromLocalFile(file); });
}

void AssetBundleRequest::StartOpeningCached(const std::filesystem::path& file) const {
    // Tells Advance that a failure to open means a bad cached copy, to be fetched again, and not
    // the end of the request.
    m_openingCached = true;
    m_opening = Task<Opened>::Run([file] { return Opened::From(BundleArchive::OpenFile(file)); });
}

void AssetBundleRequest::StartOpeningReceived() const {
    // Captures copies and not `this`, so the work does not depend on the request still being there
    // when it runs.
    m_opening = Task<Opened>::Run([transfer = m_transfer, url = m_url, key = m_key, cache = m_cache] {
        const std::vector<std::uint8_t>& bytes = transfer->Data();
        Opened opened = Opened::From(BundleArchive::OpenMemory(bytes));
        // Only bytes that opened as an archive are stored, so an error page delivered as a success
        // does not enter the cache.
        if (opened.archive && key && cache) {
            try {
                cache->Store(url, *key, bytes);
            } catch (const std::exception& error) {
                // A failed store does not fail the request: the archive is still returned, and the
                // text travels with it for Advance to log.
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
    // Looked at before the transfer, because m_transfer stays set and done while its bytes are
    // being opened. The other order would start a new opening on each call.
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
        } else if (!opened.transferError.empty()) {
            m_error = std::move(opened.transferError);
            m_notFound = opened.notFound;
            m_done = true;
        } else if (std::exchange(m_openingCached, false)) {
            // The flag was cleared as it was tested, so this fallback happens once. If the newly
            // fetched bytes do not open either, the last branch ends the request with
            // m_bundleError.
            Log::Warning("[AssetBundleRequest] the cached copy of " + m_url + " does not open (" +
                         opened.error + "); fetching it again");
            // Both optionals hold a value here, since the constructor starts a cached opening only
            // after testing them. Removing the copy keeps a later request from finding it again.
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
            // HTTP's "not found" and "gone" both count as a missing bundle; a 500 or a broken
            // connection leaves the flag false.
            m_notFound = m_transfer->ResponseCode() == 404 || m_transfer->ResponseCode() == 410;
            m_done = true;
            return;
        }
        // The request is not done yet: a later Advance collects the result of this opening.
        StartOpeningReceived();
    }
}

}  // namespace engine
