/*
 * Measures the clock offset with a single request and reply of 48 bytes each. QueryOffset splits
 * and resolves the server's address and connects a socket to the first result; Exchange then sends
 * the packet, waits for one datagram and has CheckReply judge it before any time in it is used.
 * Times travel as 64-bit NTP values, seconds in the upper half and a binary fraction in the lower,
 * and are converted to Unix nanoseconds for the arithmetic. The first step that fails ends the
 * query, with no second try.
 */
#include "platform/net/SntpClient.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/UniqueFd.h"

namespace engine {

namespace {

using Packet = std::array<std::uint8_t, 48>;
using Nanoseconds = std::chrono::nanoseconds;

// Seconds from 1900-01-01 (the NTP epoch) to 1970-01-01.
constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;
// The seconds field of an NTP time has 32 bits, so it wraps around after this many seconds.
constexpr std::int64_t kEraSeconds = std::int64_t{1} << 32;
// The first byte holds the leap indicator in its top two bits, then three bits of version and
// three of mode: 4 and 3 give 0x23.
constexpr std::uint8_t kVersion4ClientMode = (4 << 3) | 3;
constexpr std::uint8_t kServerMode = 4;
constexpr std::uint8_t kUnsynchronised = 3;
// Byte positions of the 64-bit timestamps within the packet.
constexpr std::size_t kOriginateAt = 24;
constexpr std::size_t kReceiveAt = 32;
constexpr std::size_t kTransmitAt = 40;

struct Endpoint {
    std::string host;
    std::string port;
};

struct AddressListFree {
    void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};

// A single colon separates host and port; two or more outside brackets are taken as a bare IPv6
// address, so "::1" is all host. A missing or empty port ("host:") means the default one.
std::optional<Endpoint> ParseServer(std::string_view server) {
    std::string_view host = server;
    std::string_view port;
    if (server.starts_with('[')) {
        const size_t close = server.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = server.substr(1, close - 1);
        const std::string_view rest = server.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            return std::nullopt;
        }
        port = rest.empty() ? rest : rest.substr(1);
    } else if (const size_t colon = server.find(':');
               colon != std::string_view::npos && server.find(':', colon + 1) == std::string_view::npos) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
    }
    int number = SntpClient::kDefaultPort;
    if (!port.empty()) {
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        // The test of `end` refuses trailing characters: "12x" parses as 12 but stops before the
        // x.
        if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) {
            return std::nullopt;
        }
    }
    if (host.empty()) {
        return std::nullopt;
    }
    return Endpoint{std::string(host), std::to_string(number)};
}

Nanoseconds Now() {
    return std::chrono::duration_cast<Nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
}

// Nothing checks the range: `at` must be at most 40 for the eight bytes to lie within the packet.
std::uint64_t ReadBigEndian(const Packet& packet, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value = (value << 8) | packet[at + i];
    }
    return value;
}

void WriteBigEndian(Packet& packet, std::size_t at, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i) {
        packet[at + 7 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// For times from 1970 on. The fraction counts units of 1/2^32 second, so 500,000,000 ns becomes
// 0x80000000; nanos is below 2^30, so the shift fits into 64 bits. Shifting the seconds drops what
// exceeds 32 bits, which FromNtp restores from the top bit.
std::uint64_t ToNtp(Nanoseconds unixTime) {
    const std::int64_t seconds = unixTime.count() / 1'000'000'000 + kNtpToUnixSeconds;
    const std::int64_t nanos = unixTime.count() % 1'000'000'000;
    const std::uint64_t fraction = (static_cast<std::uint64_t>(nanos) << 32) / 1'000'000'000;
    return (static_cast<std::uint64_t>(seconds) << 32) | fraction;
}

Nanoseconds FromNtp(std::uint64_t ntp) {
    std::int64_t seconds = static_cast<std::int64_t>(ntp >> 32);
    // RFC 4330, section 3: with the top bit clear the time lies in the era that starts in 2036.
    if ((seconds & 0x8000'0000) == 0) {
        // Seconds of 0 thus become 2^32, which is 2,085,978,496 in Unix time, early in 2036,
        // instead of 1900.
        seconds += kEraSeconds;
    }
    const std::uint64_t fraction = ntp & 0xFFFF'FFFF;
    const auto nanos = static_cast<std::int64_t>((fraction * 1'000'000'000) >> 32);
    return Nanoseconds((seconds - kNtpToUnixSeconds) * 1'000'000'000 + nanos);
}

// Meaningful only for a reply with stratum 0, where these four bytes are ASCII letters.
// Unprintable bytes become '?' so that the error message stays readable.
std::string KissCode(const Packet& reply) {
    std::string code;
    for (std::size_t i = 12; i < 16; ++i) {
        const char letter = static_cast<char>(reply[i]);
        code.push_back(letter >= 0x20 && letter < 0x7F ? letter : '?');
    }
    return code;
}

// Empty when the reply answers `request` from a usable server.
std::string CheckReply(const Packet& request, const Packet& reply) {
    if ((reply[0] & 0x07) != kServerMode) {
        return "the reply is not a server reply";
    }
    // Tested before the synchronisation, so that a refusal that is also marked unsynchronised is
    // reported with its code.
    if (reply[1] == 0) {
        return "the server refused the request (kiss code " + KissCode(reply) + ")";
    }
    if ((reply[0] >> 6) == kUnsynchronised) {
        return "the server's clock is not synchronised";
    }
    if (ReadBigEndian(reply, kOriginateAt) != ReadBigEndian(request, kTransmitAt)) {
        return "the reply does not answer our request";
    }
    // FromNtp would turn a zero into a date in 2036 and so into a huge offset.
    if (ReadBigEndian(reply, kTransmitAt) == 0) {
        return "the reply carries no time";
    }
    return {};
}

// Reads errno, so call it right after the call that failed.
std::string SystemError(const char* action) {
    return std::string("cannot ") + action + ": " + std::strerror(errno);
}

Outcome<std::chrono::milliseconds> Exchange(const UniqueFd& socket, std::chrono::milliseconds timeout) {
    Packet request{};
    request[0] = kVersion4ClientMode;
    const Nanoseconds sentAt = Now();
    WriteBigEndian(request, kTransmitAt, ToNtp(sentAt));
    if (::send(socket.Get(), request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        return Failure{SystemError("send the request")};
    }
    pollfd wait{socket.Get(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(timeout.count()));
    if (ready == 0) {
        return Failure{"no answer within " + std::to_string(timeout.count()) + " ms"};
    }
    Packet reply{};
    // A failed poll skips recv, which could block, and ends in the same failure as a failed recv.
    const ssize_t received = ready < 0 ? -1 : ::recv(socket.Get(), reply.data(), reply.size(), 0);
    // Taken before the reply is checked, so that the time the checks need does not count as
    // network delay.
    const Nanoseconds receivedAt = Now();
    if (received < 0) {
        return Failure{SystemError("receive the reply")};
    }
    // A longer datagram is cut to the 48 bytes of the buffer and accepted; only a shorter one
    // fails.
    if (received < static_cast<ssize_t>(reply.size())) {
        return Failure{"the reply is too short"};
    }
    if (std::string problem = CheckReply(request, reply); !problem.empty()) {
        return Failure{std::move(problem)};
    }
    const Nanoseconds serverReceived = FromNtp(ReadBigEndian(reply, kReceiveAt));
    const Nanoseconds serverSent = FromNtp(ReadBigEndian(reply, kTransmitAt));
    // Averaging both directions cancels a delay that is equal each way: sent at 100 s, received
    // and answered by the server at 111 s, back at 102 s gives (11 + 9) / 2 = 10 s. An uneven
    // delay shifts the result by half the difference.
    const Nanoseconds offset = ((serverReceived - sentAt) + (serverSent - receivedAt)) / 2;
    return std::chrono::duration_cast<std::chrono::milliseconds>(offset);
}

}  // namespace

Outcome<std::chrono::milliseconds> SntpClient::QueryOffset(std::string_view server,
                                                           std::chrono::milliseconds timeout) {
    const std::optional<Endpoint> endpoint = ParseServer(server);
    if (!endpoint) {
        return Failure{"'" + std::string(server) + "' is not a time server address"};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // getaddrinfo returns its own error codes, so the message comes from gai_strerror and not from
    // errno.
    if (const int code = ::getaddrinfo(endpoint->host.c_str(), endpoint->port.c_str(), &hints, &found);
        code != 0) {
        return Failure{"cannot resolve '" + endpoint->host + "': " + gai_strerror(code)};
    }
    // Owns the whole list, which must live until connect has read the address in `found`.
    const std::unique_ptr<addrinfo, AddressListFree> addresses(found);
    const UniqueFd socket(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol));
    if (!socket.IsOpen()) {
        return Failure{SystemError("open a socket")};
    }
    // A connected socket takes datagrams from the server's address only.
    if (::connect(socket.Get(), found->ai_addr, found->ai_addrlen) != 0) {
        return Failure{SystemError("reach the server")};
    }
    return Exchange(socket, timeout);
}

}  // namespace engine
