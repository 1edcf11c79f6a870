#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "platform/net/TransferLimits.h"
#include "platform/net/WebFetcher.h"

namespace engine {

class CurlTransfer;
class FileTransfer;
class WebResponse;

// The one thread that serves every web request of the engine (the world's WebFetcher unless a test
// gives it another): HTTP(S) on a libcurl multi handle, and local files and zip entries read in
// chunks between network events. Started by the first Get(); stopped by Shutdown() or, at the
// latest, when the process exits. Stopping ends every unfinished response with an error, and a
// request made afterwards fails at once. Get(), Wake() and Shutdown() may be called from any
// thread; everything else runs on the network thread. Being made on first
// use, it is destroyed before the static objects made earlier: their destructors must not submit.
class NetworkThread : public WebFetcher {
public:
    static NetworkThread& Instance();

    ~NetworkThread() override;
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    using WebFetcher::Get;
    std::shared_ptr<WebRequest> Get(std::string address, const TransferLimits& limits,
                                    const WebRequestOptions& options) override;
    // A response was finished by another thread (aborted): its transfer is let go promptly.
    void Wake();
    // Waits for the thread to end. Calls after the first return at once.
    void Shutdown();

private:
    struct Submission {
        std::string address;
        TransferLimits limits;
        WebRequestOptions options;
        std::shared_ptr<WebResponse> response;
    };
    struct MultiCleanup {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };

    NetworkThread();
    void Submit(Submission submission);
    void Run();
    // False once stopping.
    bool TakeSubmissions();
    void Start(Submission submission);
    void ReleaseFinished();
    void StepFiles();
    void CompleteCurlTransfers();
    void StopAll();

    std::unique_ptr<CURLM, MultiCleanup> m_multi;

    std::mutex m_mutex;  // guards the members up to m_thread
    std::vector<Submission> m_submissions;
    bool m_stopping = false;
    std::thread m_thread;

    // The network thread's own.
    std::vector<std::unique_ptr<CurlTransfer>> m_curlTransfers;
    std::vector<std::unique_ptr<FileTransfer>> m_fileTransfers;
};

}  // namespace engine
