#pragma once

#include <chrono>
#include <string_view>

#include "platform/core/Outcome.h"

namespace engine {

// One SNTP query (RFC 4330) over UDP: how far the local system clock is behind a time server's.
// Blocks for at most the timeout after the server's address is known (the name lookup has the
// resolver's own limits), so call it off the main thread. Safe from any thread; keeps no state.
class SntpClient {
public:
    static constexpr int kDefaultPort = 123;

    // `server` is "HOST", "HOST:PORT" or "[IPV6]:PORT". A reply counts only when it comes from the
    // server's address, is a server-mode reply to this very request (it echoes our transmit time)
    // and comes from a synchronised server that did not refuse us (a stratum 0 "kiss" reply).
    // The offset is server time minus local time; a failure says why there is none.
    static Outcome<std::chrono::milliseconds> QueryOffset(std::string_view server,
                                                          std::chrono::milliseconds timeout);
};

}  // namespace engine
