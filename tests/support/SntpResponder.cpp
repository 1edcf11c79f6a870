#include "support/SntpResponder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace keel::test {

namespace {

constexpr std::uint64_t kNtpToUnixSeconds = 2'208'988'800;

std::uint64_t NtpTime(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const std::uint64_t seconds = static_cast<std::uint64_t>(sinceEpoch / 1'000'000'000) + kNtpToUnixSeconds;
    const auto nanos = static_cast<std::uint64_t>(sinceEpoch % 1'000'000'000);
    return (seconds << 32) | ((nanos << 32) / 1'000'000'000);
}

void Put(std::vector<std::uint8_t>& packet, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i) {
        packet[at + 7 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

SntpResponder::SntpResponder(Answer answer) : m_Answer(std::move(answer)) {
    m_Socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_Socket < 0 || ::bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_StopPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("SntpResponder: cannot listen on 127.0.0.1");
    }
    m_Port = ntohs(address.sin_port);
    m_Thread = std::thread([this] { Serve(); });
}

SntpResponder::~SntpResponder() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_StopPipe[1], &stop, 1);
    m_Thread.join();
    for (const int descriptor : {m_Socket, m_StopPipe[0], m_StopPipe[1]}) {
        ::close(descriptor);
    }
}

std::string SntpResponder::Address() const {
    return "127.0.0.1:" + std::to_string(m_Port);
}

std::vector<std::uint8_t> SntpResponder::Reply(const Packet& request, std::chrono::milliseconds ahead) {
    std::vector<std::uint8_t> reply(48, 0);
    reply[0] = (4 << 3) | 4;  // no leap warning, version 4, server mode
    reply[1] = 2;             // stratum 2
    std::copy(request.begin() + 40, request.begin() + 48, reply.begin() + 24);  // originate = their transmit
    const std::uint64_t now = NtpTime(std::chrono::system_clock::now() + ahead);
    Put(reply, 32, now);
    Put(reply, 40, now);
    return reply;
}

void SntpResponder::Serve() {
    for (;;) {
        pollfd waits[2] = {{m_Socket, POLLIN, 0}, {m_StopPipe[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN) != 0) {
            return;
        }
        Packet request{};
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t received = ::recvfrom(m_Socket, request.data(), request.size(), 0,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received <= 0) {
            continue;
        }
        ++m_Requests;
        if (const std::optional<std::vector<std::uint8_t>> reply = m_Answer(request)) {
            ::sendto(m_Socket, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from),
                     fromLength);
        }
    }
}

}  // namespace keel::test
