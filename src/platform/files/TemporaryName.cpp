#include "platform/files/TemporaryName.h"

#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>

namespace engine {

namespace {

constexpr std::string_view kPrefix = ".keel-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kTokenDigits = 16;

std::atomic<std::uint64_t> g_Token{0};
std::atomic<std::uint64_t> g_Counter{0};

// Runs in a forked child before anything else does, while it has a single thread; getrandom is a
// plain system call, so it is safe there. Without a fresh token a parent would take the files
// its child left behind for writes of its own still in flight.
void DrawTokenInChild() {
    std::uint64_t token = 0;
    if (::getrandom(&token, sizeof token, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof token)) {
        token = g_Token.load() ^ (static_cast<std::uint64_t>(::getpid()) * 0x9e3779b97f4a7c15ULL);
    }
    g_Token.store(token);
}

std::uint64_t Token() {
    static const bool drawn = [] {
        std::random_device device;
        g_Token.store((static_cast<std::uint64_t>(device()) << 32) ^ device());
        ::pthread_atfork(nullptr, nullptr, DrawTokenInChild);
        return true;
    }();
    (void)drawn;
    return g_Token.load();
}

std::string TokenText(std::uint64_t token) {
    char text[kTokenDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(token));
    return text;
}

bool IsLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string TemporaryName::Next() {
    const std::uint64_t token = Token();
    return std::string(kPrefix) + TokenText(token) + "-" + std::to_string(g_Counter.fetch_add(1)) +
           std::string(kSuffix);
}

bool TemporaryName::IsTemporary(std::string_view fileName) {
    if (!fileName.starts_with(kPrefix) || !fileName.ends_with(kSuffix)) {
        return false;
    }
    const std::string_view middle =
        fileName.substr(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size());
    if (middle.size() < kTokenDigits + 2 || middle[kTokenDigits] != '-') {
        return false;
    }
    const std::string_view token = middle.substr(0, kTokenDigits);
    const std::string_view counter = middle.substr(kTokenDigits + 1);
    return std::all_of(token.begin(), token.end(), IsLowerHex) &&
           std::all_of(counter.begin(), counter.end(), IsDigit);
}

bool TemporaryName::IsOwn(std::string_view fileName) {
    return IsTemporary(fileName) && fileName.substr(kPrefix.size(), kTokenDigits) == TokenText(Token());
}

}  // namespace engine
