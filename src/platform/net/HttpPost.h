#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// One blocking HTTP(S) POST through libcurl, for senders that run on a thread of their own
// (WebRequest serves GETs only, on the network thread). TLS is verified against the system's CA
// bundle; only http and https are reached and redirects are not followed, so a body never goes
// anywhere but the given address. The answer's body is read and discarded. Safe from any thread.
class HttpPost {
public:
    struct Result {
        long status = 0;    // the HTTP status; 0 when no response arrived
        std::string error;  // the transport failure; empty when a response arrived
        bool Succeeded() const { return error.empty() && status >= 200 && status < 300; }
    };

    // Gives up with the error "cancelled" soon after `cancel` becomes true, and with a timeout
    // error after `timeout`.
    static Result Send(const std::string& url, std::string_view body, std::string_view contentType,
                       std::chrono::milliseconds timeout, const std::atomic<bool>& cancel);

    // Where an address leads, without user, password, path or query.
    struct Origin {
        std::string scheme;  // lower case
        std::string host;    // an IPv6 literal keeps its brackets
        std::string port;    // empty when the address names none
        // "scheme://host[:port]"
        std::string ToString() const;
    };
    // Absent for a text that is not an absolute URL.
    static std::optional<Origin> OriginOf(const std::string& url);
    // The origin's text, for log lines, since the rest of an address may carry credentials;
    // "(not an address)" when it cannot be read.
    static std::string Redacted(const std::string& url);
};

}  // namespace engine
