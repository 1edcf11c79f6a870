#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Task.h"
#include "platform/sdk/AnalyticsQueue.h"
#include "platform/sdk/AnalyticsSender.h"

namespace engine {

class Application;
class Screen;

// The engine layer's analytics SDK. Events go to a durable queue in the client's folder, so they
// survive a kill, and once a receiver endpoint is set a sender thread posts them in batches, with
// retries (AnalyticsSender). The queue keeps at most maxQueuedEvents events and drops the oldest
// beyond that. The distinct id of the installation is a random UUID made on the first run and
// kept in the folder.
//
// An event, as queued and sent, is the JSON object
//   {"event": NAME, "time": MS, "uuid": UUID, "app_id": ID, "distinct_id": ID,
//    "account_id": ID (only after Login), "properties": {...}}
// where MS is milliseconds since 1970 UTC on the device clock corrected by CalibrateTime, UUID is
// new for every event (an event whose answer was lost is sent again; receivers drop repeats by
// it), and the properties are the preset properties overlaid by the event's own.
//
// Automatic events, once enabled (EnableAutoTrack), each with the kinds it belongs to:
//   app_install  AppInstall: this run made the distinct id, so it is the first in this folder
//   app_crash    AppCrash: one for every crash report an earlier run left in the crash folder
//                (property "crash_reason"); the report is marked as reported afterwards
//   app_start    AppStart: automatic events were enabled, which the start-up does once
//   app_end      AppEnd: the world shuts down (property "duration": seconds since app_start)
// They are queued in that order when enabled, app_end at the end. The engine layer tells nobody
// about scene changes, so this client offers no scene events.
//
// Threads: the operations are for the main thread. The sender thread and the calibration task
// touch only the queue and the clock offset, both safe to share.
class AnalyticsClient : public std::enable_shared_from_this<AnalyticsClient> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    enum class AutoTrack : std::uint32_t {
        AppStart = 1,
        AppEnd = 2,
        AppCrash = 4,
        AppInstall = 8,
        All = 15,
    };

    struct Options {
        std::filesystem::path folder;       // the queue and the distinct id; made when missing
        std::filesystem::path crashFolder;  // the crash reporter's reports; empty for none
        nlohmann::json presetProperties = nlohmann::json::object();
        std::size_t maxQueuedEvents = 10'000;
        std::size_t maxEventBytes = 16 * 1024;  // a larger event is dropped
        AnalyticsSender::Policy sending{};
        std::chrono::milliseconds timeServerTimeout{2'000};
    };

    // Opens the queue and reads the distinct id, making and keeping one on the first run. A queue
    // file that is not a database is moved aside to NAME.broken (with a warning) and a new one made.
    // Throws engine::Exception when the folder cannot be used.
    static std::shared_ptr<AnalyticsClient> Open(Options options);
    AnalyticsClient(Passkey, Options options, std::unique_ptr<AnalyticsQueue> queue, std::string distinctId,
                    bool firstRun);
    // Stops the sender; what it had not delivered stays queued for the next run.
    ~AnalyticsClient();
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    // The preset properties of this device: platform, application version, product, operating
    // system and its release, device model (from uname), screen size and time zone.
    static nlohmann::json DescribeDevice(const Application& application, const Screen& screen);
    static std::filesystem::path QueueFile(const std::filesystem::path& folder);

    // Asks the time server ("HOST" or "HOST:PORT") for the device clock's error on a background
    // task; events tracked once it answered carry corrected times. A failure is logged and leaves
    // the device clock uncorrected. The task answers whether the clock was calibrated.
    Task<bool> CalibrateTime(std::string server);
    // Sets the application identifier and the receiver, and starts sending what is queued. No
    // sending for an empty endpoint, or one that is neither https:// nor http:// to this machine's
    // loopback address (with a warning): events then stay queued. The endpoint is never logged
    // beyond its scheme, host and port.
    void Initialise(std::string appId, std::string endpoint);
    bool IsInitialised() const { return !m_AppId.empty(); }
    bool IsSending() const { return m_Sender != nullptr; }

    const std::string& DistinctId() const { return m_DistinctId; }
    bool IsFirstRun() const { return m_FirstRun; }
    const nlohmann::json& PresetProperties() const { return m_Options.presetProperties; }

    // Queues one event, durable on return. Dropped with a warning before Initialise, for an empty
    // name, and for an event larger than maxEventBytes; a failed write is logged, not raised.
    void Track(std::string_view event, const nlohmann::json::object_t& properties = {});
    // Later events carry `accountId`; the empty text ends the login. The id is never logged.
    void Login(std::string accountId);

    // Queues the automatic events of `kinds` that are due now (see above) and, for AppEnd, puts
    // an AnalyticsLifecycle into the running world. A second call adds only kinds not yet enabled.
    void EnableAutoTrack(AutoTrack kinds);
    // app_end, at most once, when AppEnd is enabled.
    void TrackAppEnd();

    // Up to `limit` queued events, oldest first.
    std::vector<nlohmann::json> Queued(std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
    std::size_t QueuedCount() const { return m_Queue->Size(); }

private:
    bool Enables(AutoTrack kind) const;
    void TrackCrashReports();
    void AttachLifecycle();
    std::int64_t NowMilliseconds() const;

    Options m_Options;
    std::unique_ptr<AnalyticsQueue> m_Queue;
    std::unique_ptr<AnalyticsSender> m_Sender;  // after m_Queue: stops before the queue closes
    std::string m_DistinctId;
    bool m_FirstRun;
    std::string m_AppId;
    std::string m_AccountId;
    std::uint32_t m_AutoTrack = 0;
    bool m_EndTracked = false;
    bool m_WarnedFull = false;
    std::chrono::steady_clock::time_point m_StartedAt{};
    // Written by the calibration task.
    std::shared_ptr<std::atomic<std::int64_t>> m_ClockOffsetMs =
        std::make_shared<std::atomic<std::int64_t>>(0);
};

constexpr AnalyticsClient::AutoTrack operator|(AnalyticsClient::AutoTrack a, AnalyticsClient::AutoTrack b) {
    return static_cast<AnalyticsClient::AutoTrack>(static_cast<std::uint32_t>(a) |
                                                   static_cast<std::uint32_t>(b));
}

}  // namespace engine
