#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

namespace keel::test {

// An HTTP server on 127.0.0.1, on a port the system chooses, standing in for the CDN in tests. It
// serves fixed routes and the files of a folder (routes first), answers a request for one range
// ("Range: bytes=N-") with 206 and that range unless ranges are switched off, counts the requests of
// every path and the body bytes it sent, and injects faults per path. It listens once constructed and stops
// in its destructor. Requests are served on the server's own threads; every member may be called from any
// thread.
//
// A client that reuses a kept-alive connection retries by itself when that connection ends without
// any response, so a dropped connection with `times` = 1 is seen as a failure only on a fresh one.
class LoopbackCdn {
public:
    struct Fault {
        int status = 0;                      // answer with this status and a short text body
        std::chrono::milliseconds delay{0};  // before anything else happens
        bool truncateBody = false;           // announce the full length, send half, then close
        bool dropConnection = false;         // close the connection without any response
        std::size_t dripBytesPerSecond = 0;  // send the body slowly
        bool endlessChunks = false;          // instead of the body, chunks of zeros until the client leaves
        // Announce the full length, send the body up to this byte (counted from the body's first byte,
        // also in a range answer), run `onCut` on the server's thread, then close: for a test that acts
        // at an exact point of a download.
        std::optional<std::size_t> cutAfterBytes{};
        std::function<void()> onCut{};
        int times = -1;                      // how many requests the fault applies to; -1: all
    };

    LoopbackCdn();
    ~LoopbackCdn();
    LoopbackCdn(const LoopbackCdn&) = delete;
    LoopbackCdn& operator=(const LoopbackCdn&) = delete;

    void ServeFolder(std::filesystem::path folder);
    void SetRoute(std::string path, std::string body, std::string contentType = "application/octet-stream");
    void InjectFault(std::string path, Fault fault);
    void ClearFaults();

    // Off: every request gets the whole body with 200, as from a server that ignores ranges.
    void ServeRanges(bool on);

    int RequestCount(std::string_view path) const;
    // Body bytes sent for `path`, over all its requests (a write that fails counts as sent).
    std::uint64_t BytesServed(std::string_view path) const;
    // The Range header of the latest request of `path`; empty when it had none.
    std::string LatestRange(std::string_view path) const;
    // "http://127.0.0.1:PORT/path"; a leading slash of `path` is optional.
    std::string Url(std::string_view path) const;
    int Port() const { return m_port; }

private:
    struct Body;

    void Handle(const httplib::Request& request, httplib::Response& response);
    // Counts the request and takes its fault; clears the request's ranges when they are off.
    std::optional<Fault> TakeFault(const httplib::Request& request);
    void CountServed(const std::string& path, std::size_t bytes);
    static void ClearRanges(const httplib::Request& request);
    std::shared_ptr<const Body> FindBody(const std::string& path) const;
    // Waits for `duration` or until the server stops; false if it stopped.
    bool Pause(std::chrono::nanoseconds duration);
    bool Stopping() const;
    // Shuts down the server side of the connection from `clientPort`, or of every connection.
    void ShutDownConnections(std::optional<int> clientPort) const;

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;

    mutable std::mutex m_mutex;  // guards the members below
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::optional<std::filesystem::path> m_folder;
    std::map<std::string, std::shared_ptr<const Body>, std::less<>> m_routes;
    std::map<std::string, Fault, std::less<>> m_faults;
    std::map<std::string, int, std::less<>> m_requestCounts;
    std::map<std::string, std::uint64_t, std::less<>> m_bytesServed;
    std::map<std::string, std::string, std::less<>> m_latestRanges;
    bool m_serveRanges = true;
};

}  // namespace keel::test
