#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace keel::test {

// A time server on 127.0.0.1 for tests, on a port the system chooses. Every request is answered
// with what `answer` makes of it, or not at all when it gives nothing. Serves on a thread of its
// own until destroyed.
class SntpResponder {
public:
    using Packet = std::array<std::uint8_t, 48>;
    using Answer = std::function<std::optional<std::vector<std::uint8_t>>(const Packet& request)>;

    explicit SntpResponder(Answer answer);
    ~SntpResponder();
    SntpResponder(const SntpResponder&) = delete;
    SntpResponder& operator=(const SntpResponder&) = delete;

    // "127.0.0.1:PORT"
    std::string Address() const;
    int Requests() const { return m_Requests.load(); }

    // A correct reply to `request` from a server whose clock is `ahead` of this machine's.
    static std::vector<std::uint8_t> Reply(const Packet& request, std::chrono::milliseconds ahead);

private:
    void Serve();

    Answer m_Answer;
    int m_Socket = -1;
    int m_StopPipe[2] = {-1, -1};
    int m_Port = 0;
    std::atomic<int> m_Requests{0};
    std::thread m_Thread;
};

}  // namespace keel::test
