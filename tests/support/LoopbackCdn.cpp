#include "support/LoopbackCdn.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

namespace keel::test {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kSendChunkBytes = 256 * 1024;
constexpr std::size_t kDripsPerSecond = 20;
constexpr auto kStartTimeout = 5s;

std::string NormalizedPath(std::string_view path) {
    return path.starts_with('/') ? std::string(path) : "/" + std::string(path);
}

// The file of the folder that a request path names; nothing for a path that leaves the folder.
std::optional<std::filesystem::path> FolderFile(const std::filesystem::path& folder,
                                                const std::string& path) {
    const std::filesystem::path relative = std::filesystem::path(path.substr(1)).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return folder / relative;
}

std::optional<int> SocketPort(int fd, int (*name)(int, sockaddr*, socklen_t*) noexcept) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (name(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.ss_family != AF_INET) {
        return std::nullopt;
    }
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

}  // namespace

// What a path serves: a route's bytes, or a file of the folder read as it is sent.
struct LoopbackCdn::Body {
    std::string contentType;
    std::string bytes;
    std::filesystem::path file;
    std::size_t size = 0;

    bool Write(std::ifstream& stream, std::size_t offset, std::size_t count, httplib::DataSink& sink) const {
        if (file.empty()) {
            return sink.write(bytes.data() + offset, count);
        }
        if (!stream.is_open()) {
            stream.open(file, std::ios::binary);
        }
        std::string chunk(count, '\0');
        stream.seekg(static_cast<std::streamoff>(offset));
        stream.read(chunk.data(), static_cast<std::streamsize>(count));
        return stream.gcount() > 0 && sink.write(chunk.data(), static_cast<std::size_t>(stream.gcount()));
    }
};

LoopbackCdn::LoopbackCdn() {
    // Headers and body go out in separate writes; Nagle's algorithm would hold the body back.
    m_server.set_tcp_nodelay(true);
    m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("LoopbackCdn: cannot bind a port on 127.0.0.1");
    }
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // The socket already queues connections; stop() works only once the accept loop runs.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!m_server.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            m_server.stop();
            m_thread.join();
            throw std::runtime_error("LoopbackCdn: the server did not start");
        }
        std::this_thread::yield();
    }
}

LoopbackCdn::~LoopbackCdn() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_server.stop();
    // A kept-alive connection would hold its worker until the client gives up on it.
    ShutDownConnections(std::nullopt);
    m_thread.join();
}

void LoopbackCdn::ServeFolder(std::filesystem::path folder) {
    std::lock_guard lock(m_mutex);
    m_folder = std::move(folder);
}

void LoopbackCdn::SetRoute(std::string path, std::string body, std::string contentType) {
    auto route = std::make_shared<Body>();
    route->contentType = std::move(contentType);
    route->size = body.size();
    route->bytes = std::move(body);
    std::lock_guard lock(m_mutex);
    m_routes[NormalizedPath(path)] = std::move(route);
}

void LoopbackCdn::InjectFault(std::string path, Fault fault) {
    std::lock_guard lock(m_mutex);
    m_faults[NormalizedPath(path)] = fault;
}

void LoopbackCdn::ClearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// The server applies a request's ranges to whatever content the handler gives it, and hands the
// handler no other way to answer without them.
void LoopbackCdn::ClearRanges(const httplib::Request& request) {
    const_cast<httplib::Request&>(request).ranges.clear();
}

void LoopbackCdn::ServeRanges(bool on) {
    std::lock_guard lock(m_mutex);
    m_serveRanges = on;
}

void LoopbackCdn::CountServed(const std::string& path, std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_bytesServed[path] += bytes;
}

std::uint64_t LoopbackCdn::BytesServed(std::string_view path) const {
    std::lock_guard lock(m_mutex);
    const auto served = m_bytesServed.find(NormalizedPath(path));
    return served == m_bytesServed.end() ? 0 : served->second;
}

std::string LoopbackCdn::LatestRange(std::string_view path) const {
    std::lock_guard lock(m_mutex);
    const auto range = m_latestRanges.find(NormalizedPath(path));
    return range == m_latestRanges.end() ? std::string() : range->second;
}

int LoopbackCdn::RequestCount(std::string_view path) const {
    std::lock_guard lock(m_mutex);
    const auto count = m_requestCounts.find(NormalizedPath(path));
    return count == m_requestCounts.end() ? 0 : count->second;
}

std::string LoopbackCdn::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + NormalizedPath(path);
}

void LoopbackCdn::Handle(const httplib::Request& request, httplib::Response& response) {
    const Fault fault = TakeFault(request).value_or(Fault{});
    if (fault.delay > 0ms && !Pause(fault.delay)) {
        return;
    }
    if (fault.dropConnection) {
        ShutDownConnections(request.remote_port);
        return;
    }
    if (fault.status != 0) {
        ClearRanges(request);  // the server would answer a range of the text instead of the status
        response.status = fault.status;
        response.set_content("injected fault", "text/plain");
        return;
    }
    if (fault.endlessChunks) {
        response.set_chunked_content_provider(
            "application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
                static const std::string zeros(kSendChunkBytes, '\0');
                return !Stopping() && sink.write(zeros.data(), zeros.size());
            });
        return;
    }
    const auto body = FindBody(request.path);
    if (!body) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    if (!request.ranges.empty() && request.ranges.front().first >= static_cast<ssize_t>(body->size)) {
        ClearRanges(request);  // the server would answer 206 with a negative length
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(body->size));
        return;
    }
    const std::size_t sent = fault.cutAfterBytes  ? std::min(*fault.cutAfterBytes, body->size)
                             : fault.truncateBody ? body->size / 2
                                                  : body->size;
    const std::size_t drip = fault.dripBytesPerSecond;
    const std::size_t chunk = drip == 0 ? kSendChunkBytes : std::max<std::size_t>(1, drip / kDripsPerSecond);
    auto stream = std::make_shared<std::ifstream>();
    response.set_content_provider(
        body->size, body->contentType,
        [this, body, stream, sent, drip, chunk, onCut = fault.onCut, path = request.path](
            std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset >= sent) {
                if (onCut) {
                    onCut();
                }
                return false;  // closes the connection short of the announced length
            }
            const std::size_t count = std::min({length, sent - offset, chunk});
            if (drip != 0 && !Pause(std::chrono::nanoseconds(std::chrono::seconds(1)) * count / drip)) {
                return false;
            }
            // Counted before the write returns: the client may have the bytes, and a test may look,
            // before this thread runs again.
            CountServed(path, count);
            return body->Write(*stream, offset, count, sink);
        });
}

std::optional<LoopbackCdn::Fault> LoopbackCdn::TakeFault(const httplib::Request& request) {
    const std::string& path = request.path;
    std::lock_guard lock(m_mutex);
    ++m_requestCounts[path];
    m_latestRanges[path] = request.get_header_value("Range");
    if (!m_serveRanges) {
        ClearRanges(request);
    }
    const auto fault = m_faults.find(path);
    if (fault == m_faults.end() || fault->second.times == 0) {
        return std::nullopt;
    }
    if (fault->second.times > 0) {
        --fault->second.times;
    }
    return fault->second;
}

std::shared_ptr<const LoopbackCdn::Body> LoopbackCdn::FindBody(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    if (const auto route = m_routes.find(path); route != m_routes.end()) {
        return route->second;
    }
    const auto file = m_folder ? FolderFile(*m_folder, path) : std::nullopt;
    std::error_code error;
    if (!file || !std::filesystem::is_regular_file(*file, error)) {
        return nullptr;
    }
    auto body = std::make_shared<Body>();
    body->contentType = "application/octet-stream";
    body->file = *file;
    body->size = std::filesystem::file_size(*file, error);
    return error ? nullptr : body;
}

bool LoopbackCdn::Stopping() const {
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

bool LoopbackCdn::Pause(std::chrono::nanoseconds duration) {
    std::unique_lock lock(m_mutex);
    return !m_stopped.wait_for(lock, duration, [this] { return m_stopping; });
}

// cpp-httplib always answers a request and gives a handler no access to its socket, so a dropped
// connection is made by finding that socket among the process's descriptors and shutting it down:
// the client sees the connection end without a byte, and the server's answer then fails to send.
void LoopbackCdn::ShutDownConnections(std::optional<int> clientPort) const {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        const auto local = SocketPort(fd, &getsockname);
        const auto peer = SocketPort(fd, &getpeername);
        if (local == m_port && peer && (!clientPort || peer == clientPort)) {
            shutdown(fd, SHUT_RDWR);
        }
    }
}

}  // namespace keel::test
