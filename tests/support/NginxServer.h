#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace keel::test {

// nginx as a private, single-process server on a free loopback port, serving a folder as a CDN
// would; it stops with this object. Running() is false when nginx could not be started (the
// reason is in the error log of `work`).
class NginxServer {
public:
    NginxServer(const std::filesystem::path& root, const std::filesystem::path& work);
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
