#include "support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

namespace keel::test {

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
// A limited response goes out in this many pieces a second, each followed by its share of the
// second. Without the pieces nginx sends the first second's worth at once: a 1 MiB file at
// 1 MiB/s would arrive in a millisecond.
constexpr std::size_t kPacingStepsPerSecond = 50;

// The http-level directives for `options`; empty when responses are unlimited.
std::string RateLimitDirectives(const NginxServerOptions& options) {
    const std::size_t rate = options.limitRateBytesPerSecond;
    if (rate == 0) {
        return {};
    }
    const std::size_t piece = std::max<std::size_t>(rate / kPacingStepsPerSecond, 1);
    const std::string limit = "  limit_rate " + std::to_string(rate) + ";\n";
    return limit + "  sendfile_max_chunk " + std::to_string(piece) + ";\n";
}

bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace

int NginxServer::FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

NginxServer::NginxServer(const std::filesystem::path& root, const std::filesystem::path& work,
                         const NginxServerOptions& options)
    : m_port(FreeLoopbackPort()), m_accessLog(work / "access.log") {
    if (m_port == 0 || access(kNginx, X_OK) != 0) {
        return;
    }
    const std::filesystem::path config = work / "nginx.conf";
    const std::string errorLog = (work / "error.log").string();
    std::ofstream(config) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                          << "pid " << (work / "nginx.pid").string() << ";\n"
                          << "error_log " << errorLog << ";\n"
                          << "events { worker_connections 64; }\n"
                          << "http {\n  access_log " << m_accessLog.string() << ";\n  sendfile on;\n"
                          << RateLimitDirectives(options) << "  default_type application/octet-stream;\n"
                          << "  server { listen 127.0.0.1:" << m_port << "; root " << root.string()
                          << "; }\n}\n";
    // Its messages go to the error log; inheriting this process's streams would keep a reader of them
    // waiting for as long as a server outlives its owner.
    m_pid = ChildProcess::Spawn({kNginx, "-p", work.string() + "/", "-c", config.string(), "-e", errorLog},
                                ChildProcess::Streams::Discarded);
    if (!WaitUntilListening()) {
        Stop();
    }
}

NginxServer::~NginxServer() { Stop(); }

std::string NginxServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + (path.starts_with('/') ? "" : "/") + path;
}

int NginxServer::RequestsFor(const std::string& path) const {
    // Unbuffered: nginx writes each line as the request ends.
    const std::string request = "\"GET " + std::string(path.starts_with('/') ? "" : "/") + path + " ";
    std::ifstream log(m_accessLog);
    int count = 0;
    for (std::string line; std::getline(log, line);) {
        count += line.find(request) != std::string::npos ? 1 : 0;
    }
    return count;
}

bool NginxServer::WaitUntilListening() {
    using namespace std::chrono_literals;
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         m_pid != 0 && std::chrono::steady_clock::now() < deadline;) {
        if (Accepts(m_port)) {
            return true;
        }
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = 0;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void NginxServer::Stop() {
    if (m_pid != 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
}

}  // namespace keel::test
