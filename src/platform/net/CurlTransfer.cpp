#include "platform/net/CurlTransfer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/net/WebAddress.h"
#include "platform/net/WebResponse.h"

namespace engine {

namespace {

// Larger than libcurl's 16 KiB default, for fewer reads and callbacks per megabyte on fast links, and
// small enough that a chunk is still in the core's cache when it is copied into the body (512 KiB
// received about a fifth slower on loopback).
constexpr long kReceiveBufferBytes = 128L * 1024;
constexpr long kConnectTimeoutMs = 15'000;
constexpr long kMaxRedirects = 8;

template <typename T>
void SetOption(CURL* easy, CURLoption option, T value) {
    if (const CURLcode code = curl_easy_setopt(easy, option, value); code != CURLE_OK) {
        throw Exception(std::string("cannot set up a web request: ") + curl_easy_strerror(code));
    }
}

// The value of the header line `line` when it is the header `lowerName`, without the line's end.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view lowerName) {
    const auto colon = line.find(':');
    if (colon != lowerName.size() ||
        !std::equal(lowerName.begin(), lowerName.end(), line.begin(), [](char expected, char c) {
            return std::tolower(static_cast<unsigned char>(c)) == expected;
        })) {
        return std::nullopt;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
        value.remove_suffix(1);
    }
    return value;
}

// The first byte of a Content-Range value "bytes FIRST-LAST/SIZE" (SIZE may be "*"); absent unless
// it is one and LAST is not before FIRST.
std::optional<std::uint64_t> RangeStart(std::string_view contentRange) {
    constexpr std::string_view unit = "bytes ";
    if (!contentRange.starts_with(unit)) {
        return std::nullopt;
    }
    const char* const end = contentRange.data() + contentRange.size();
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    const auto [dash, firstError] = std::from_chars(contentRange.data() + unit.size(), end, first);
    if (firstError != std::errc() || dash == end || *dash != '-') {
        return std::nullopt;
    }
    const auto [slash, lastError] = std::from_chars(dash + 1, end, last);
    if (lastError != std::errc() || slash == end || *slash != '/' || last < first) {
        return std::nullopt;
    }
    return first;
}

}  // namespace

bool CurlTransfer::Serves(std::string_view address) {
    return IsWebAddress(address);
}

CurlTransfer::CurlTransfer(CURLM* multi, const std::string& url, const TransferLimits& limits,
                           const WebRequestOptions& options, std::shared_ptr<WebResponse> response)
    : m_multi(multi),
      m_easy(curl_easy_init()),
      m_response(std::move(response)),
      m_firstByte(options.bodySink ? options.firstByte : 0),
      m_toSink(options.bodySink != nullptr) {
    if (!m_easy) {
        throw Exception("cannot create a web request handle");
    }
    Configure(url, limits);
    if (m_firstByte > 0) {
        // libcurl copies the text; it asks for "Range: bytes=N-".
        SetOption(m_easy.get(), CURLOPT_RANGE, (std::to_string(m_firstByte) + "-").c_str());
    }
    if (const CURLMcode code = curl_multi_add_handle(m_multi, m_easy.get()); code != CURLM_OK) {
        throw Exception(std::string("cannot start a web request: ") + curl_multi_strerror(code));
    }
}

CurlTransfer::~CurlTransfer() {
    curl_multi_remove_handle(m_multi, m_easy.get());
}

void CurlTransfer::Configure(const std::string& url, const TransferLimits& limits) {
    CURL* easy = m_easy.get();
    SetOption(easy, CURLOPT_URL, url.c_str());
    // Neither the address nor a redirect may reach a local file or another protocol.
    SetOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    SetOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
    SetOption(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    SetOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    SetOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Signals belong to the application; libcurl's alarm-based resolver time-out would steal one.
    SetOption(easy, CURLOPT_NOSIGNAL, 1L);
    SetOption(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // A slow transfer is as dead as a dropped one, even if its connection is not: libcurl fails it
    // once its rate (measured over the last few seconds) stayed below the minimum for the window,
    // and fails every transfer at its deadline.
    SetOption(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.minBytesPerSecond));
    SetOption(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.rateWindow.count()));
    SetOption(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.deadline.count()));
    SetOption(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    SetOption(easy, CURLOPT_ERRORBUFFER, m_errorBuffer.data());
    SetOption(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
    SetOption(easy, CURLOPT_WRITEDATA, this);
    SetOption(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
    SetOption(easy, CURLOPT_HEADERDATA, this);
}

std::size_t CurlTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    const std::size_t bytes = size * count;
    return static_cast<CurlTransfer*>(self)->ReceiveBody({data, bytes}) ? bytes : 0;
}

std::size_t CurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.remove_suffix(1);
        }
        static_cast<CurlTransfer*>(self)->m_statusLine.assign(line);
        static_cast<CurlTransfer*>(self)->m_contentRange.clear();
    } else if (const std::optional<std::string_view> range = HeaderValue(line, "content-range")) {
        static_cast<CurlTransfer*>(self)->m_contentRange.assign(*range);
    }
    return bytes;
}

bool CurlTransfer::ReceiveBody(std::string_view bytes) {
    try {
        if (!m_bodyStarted) {
            m_bodyStarted = true;
            if (!StartBody()) {
                return false;
            }
        }
        if (m_discardBody) {
            return true;
        }
        return m_response->Append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    } catch (const std::exception& error) {
        m_callbackFailure = error.what();
        return false;
    }
}

bool CurlTransfer::StartBody() {
    long code = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &code);
    m_response->SetResponseCode(code);
    if (m_toSink && code >= 400) {
        m_discardBody = true;
        return true;
    }
    std::uint64_t offset = 0;
    if (code == 206) {
        const std::optional<std::uint64_t> first = RangeStart(m_contentRange);
        if (!first) {
            m_callbackFailure =
                "a partial answer without a readable Content-Range: \"" + m_contentRange + "\"";
            return false;
        }
        offset = *first;
    }
    if (!m_response->StartBody(offset)) {
        return false;
    }
    curl_off_t length = -1;
    return curl_easy_getinfo(m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
           length < 0 || m_response->ExpectSize(static_cast<std::uint64_t>(length));
}

void CurlTransfer::Complete(CURLcode result) {
    long code = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &code);
    m_response->SetResponseCode(code);
    if (result == CURLE_OK && code < 400 && m_callbackFailure.empty()) {
        m_response->Succeed();
    } else {
        m_response->Fail(ErrorText(result, code));
    }
}

std::string CurlTransfer::ErrorText(CURLcode result, long responseCode) const {
    if (!m_callbackFailure.empty()) {
        return m_callbackFailure;
    }
    if (result != CURLE_OK) {
        return m_errorBuffer[0] != '\0' ? std::string(m_errorBuffer.data()) : curl_easy_strerror(result);
    }
    return m_statusLine.empty() ? "HTTP status " + std::to_string(responseCode) : m_statusLine;
}

}  // namespace engine
