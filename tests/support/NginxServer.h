#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace keel::test {

struct NginxServerOptions {
    // Bytes per second for each response, and so for each connection, which carries one response
    // at a time; 0 leaves responses unlimited. Even a response smaller than one second's worth
    // takes its share of the second.
    std::size_t limitRateBytesPerSecond = 0;
};

// nginx as a private, single-process server on a free loopback port, serving a folder as a CDN
// would; it stops with this object. Running() is false when nginx could not be started (the
// reason is in the error log of `work`). `work` holds the config and logs of one server only.
class NginxServer {
public:
    NginxServer(const std::filesystem::path& root, const std::filesystem::path& work,
                const NginxServerOptions& options = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool Running() const { return m_pid != 0; }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    // How many GET requests for `path` (as in Url) nginx has answered so far, with any status.
    int RequestsFor(const std::string& path) const;

    static int FreeLoopbackPort();

private:
    bool WaitUntilListening();
    void Stop();

    int m_port;
    std::filesystem::path m_accessLog;
    pid_t m_pid = 0;
};

}  // namespace keel::test
