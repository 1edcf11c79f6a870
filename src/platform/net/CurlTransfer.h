#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "platform/net/TransferLimits.h"
#include "platform/net/WebRequestOptions.h"

namespace engine {

class WebResponse;

// One HTTP(S) GET on a libcurl easy handle, feeding a WebResponse. Created, completed and
// destroyed on the network thread; it adds itself to the multi handle it is given, which must
// outlive it, and removes itself when destroyed.
//
// With WebRequestOptions::firstByte it asks for a range, and tells the response where the body it
// got starts: the first byte of a 206 answer's Content-Range, 0 for a 200 (the whole body). The body
// of a failing status never reaches a sink, so an error page cannot overwrite a file.
class CurlTransfer {
public:
    // Whether an address is served by this transfer (http:// and https://) rather than a file read.
    static bool Serves(std::string_view address);

    // Throws engine::Exception when the handle cannot be set up.
    CurlTransfer(CURLM* multi, const std::string& url, const TransferLimits& limits,
                 const WebRequestOptions& options, std::shared_ptr<WebResponse> response);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* Handle() const { return m_easy.get(); }
    WebResponse& Response() const { return *m_response; }
    // The multi handle reported this transfer finished with `result`.
    void Complete(CURLcode result);

private:
    struct EasyCleanup {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    void Configure(const std::string& url, const TransferLimits& limits);
    bool ReceiveBody(std::string_view bytes);
    // Before the first byte: the response learns its status, where its body starts and its size.
    bool StartBody();
    std::string ErrorText(CURLcode result, long responseCode) const;

    CURLM* m_multi;
    std::unique_ptr<CURL, EasyCleanup> m_easy;
    std::shared_ptr<WebResponse> m_response;
    std::array<char, CURL_ERROR_SIZE> m_errorBuffer{};
    std::string m_statusLine;       // of the latest response, for the error text of a failing status
    std::string m_contentRange;     // the latest response's Content-Range header value, if any
    std::string m_callbackFailure;  // an exception caught inside a callback; it must not cross libcurl
    const std::uint64_t m_firstByte;
    const bool m_toSink;
    bool m_bodyStarted = false;
    bool m_discardBody = false;  // a failing status's body, which a sink must not get
};

}  // namespace engine
