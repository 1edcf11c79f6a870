/*
 * Sends one POST on a libcurl easy handle made for that call and blocks until it is answered,
 * fails, times out or is cancelled. Trouble in setting up the handle throws, while a transport
 * failure comes back as a Result with status 0 and a text. The URL helpers use libcurl's own
 * parser to reduce an address to scheme, host and port. Calls share no state but the one-time
 * initialisation of libcurl and whatever cancel flag the caller passes.
 */
#include "platform/net/HttpPost.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/core/Exception.h"

namespace engine {

namespace {

constexpr long kConnectTimeoutMs = 10'000;

struct EasyCleanup {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct ListFree {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct CurlText {
    void operator()(char* text) const noexcept { curl_free(text); }
};

// The outcome is kept in the static, so after a failed initialisation every later call throws too,
// without trying again.
void InitialiseCurl() {
    // Reference-counted and thread safe in the libcurl we build on; never undone, like the network
    // thread's own initialisation at exit.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) {
        throw Exception("cannot initialise libcurl");
    }
}

// curl_easy_setopt is variadic and converts nothing, so the argument must already have the exact
// type the option reads: long for numbers (hence 1L, not 1), curl_off_t for the _LARGE ones.
template <typename T>
void SetOption(CURL* easy, CURLoption option, T value) {
    if (const CURLcode code = curl_easy_setopt(easy, option, value); code != CURLE_OK) {
        throw Exception(std::string("cannot set up a web post: ") + curl_easy_strerror(code));
    }
}

// Claiming every byte as taken keeps the transfer going; a smaller count would make libcurl fail
// it with a write error. Without a callback libcurl would print the body to stdout.
std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. Relaxed order is enough,
// since no other data is read on the strength of the flag.
int CheckCancel(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(cancel)->load(std::memory_order_relaxed) ? 1 : 0;
}

// A part the address lacks gives an empty string. libcurl allocates the text, so it has to be
// released with curl_free.
std::string UrlPart(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) {
        return {};
    }
    const std::unique_ptr<char, CurlText> text(raw);
    return text.get();
}

}  // namespace

HttpPost::Result HttpPost::Send(const std::string& url, std::string_view body, std::string_view contentType,
                                std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
    InitialiseCurl();
    const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    if (!easy) {
        throw Exception("cannot create a web post handle");
    }
    const std::string header = "Content-Type: " + std::string(contentType);
    // libcurl keeps a pointer to this list, not a copy, so the list must live until the transfer
    // has ended.
    const std::unique_ptr<curl_slist, ListFree> headers(curl_slist_append(nullptr, header.c_str()));
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    CURL* handle = easy.get();
    SetOption(handle, CURLOPT_URL, url.c_str());
    SetOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
    SetOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    SetOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a process with
    // several threads.
    SetOption(handle, CURLOPT_NOSIGNAL, 1L);
    // Connecting may take 10 seconds at most, and never longer than the whole post: a timeout of 4
    // s gives 4000 ms here, one of 30 s gives 10000.
    SetOption(handle, CURLOPT_CONNECTTIMEOUT_MS,
              std::min(kConnectTimeoutMs, static_cast<long>(timeout.count())));
    SetOption(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    SetOption(handle, CURLOPT_POST, 1L);
    SetOption(handle, CURLOPT_POSTFIELDS, body.data());
    // The body is a view without a terminating zero, so its length must be given. libcurl does not
    // copy it either; the caller's bytes have to stay valid until Send() returns.
    SetOption(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    SetOption(handle, CURLOPT_HTTPHEADER, headers.get());
    SetOption(handle, CURLOPT_WRITEFUNCTION, &DiscardBody);
    // Progress reports are off by default, and CheckCancel would then never be called.
    SetOption(handle, CURLOPT_NOPROGRESS, 0L);
    SetOption(handle, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
    SetOption(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancel));
    SetOption(handle, CURLOPT_ERRORBUFFER, errorBuffer.data());

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        return Result{0, "cancelled"};
    }
    if (code != CURLE_OK) {
        // libcurl does not fill the buffer for every failure, so the general text for the code
        // stands in when it is empty.
        return Result{0, errorBuffer[0] != '\0' ? errorBuffer.data() : curl_easy_strerror(code)};
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // A failing HTTP status is no transport failure: a 404 returns {404, ""}, and Succeeded() is
    // false because of the status alone.
    return Result{status, {}};
}

std::string HttpPost::Origin::ToString() const {
    return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

std::optional<HttpPost::Origin> HttpPost::OriginOf(const std::string& url) {
    const std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return Origin{UrlPart(parsed.get(), CURLUPART_SCHEME), UrlPart(parsed.get(), CURLUPART_HOST),
                  UrlPart(parsed.get(), CURLUPART_PORT)};
}

std::string HttpPost::Redacted(const std::string& url) {
    const std::optional<Origin> origin = OriginOf(url);
    return origin ? origin->ToString() : "(not an address)";
}

}  // namespace engine
