/*
 * Turns analytics events into JSON records, stores them in a queue on disk and leaves delivery to
 * a sender that works from that queue. Open prepares the folder, the queue and the installation's
 * id; Initialise then sets the application id and, for an acceptable endpoint, creates the sender.
 * Track builds the record, appends it and wakes the sender if there is one. Automatic events also
 * pass through Track, which drops events while the application id is empty, so Initialise has to
 * come before EnableAutoTrack. The clock offset is shared with the calibration task.
 */
#include "platform/sdk/AnalyticsClient.h"

#include <openssl/rand.h>
#include <sys/utsname.h>

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/files/DurableFile.h"
#include "platform/host/Application.h"
#include "platform/host/Screen.h"
#include "platform/net/HttpPost.h"
#include "platform/net/SntpClient.h"
#include "platform/scene/World.h"
#include "platform/sdk/AnalyticsLifecycle.h"
#include "platform/sdk/CrashReporter.h"

namespace engine {

namespace {

constexpr const char* kTag = "[AnalyticsClient] ";
constexpr const char* kDistinctIdFile = "distinct_id";
constexpr std::size_t kUuidLength = 36;

std::string NewUuid() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw Exception("analytics: the random generator failed");
    }
    // Each mask keeps the random low bits and the OR sets the fixed high ones: 0xAB in byte 6
    // becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A dash before bytes 4, 6, 8 and 10 lands at text positions 8, 13, 18 and 23, where
        // IsUuid expects them; 32 digits and 4 dashes give kUuidLength.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

// Checks length, dash positions and lowercase hex digits, which is the form NewUuid writes.
// Uppercase digits are refused, and the version and variant bits are not examined.
bool IsUuid(std::string_view text) {
    if (text.size() != kUuidLength) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (dash ? c != '-' : !hex) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> ReadDistinctId(const std::filesystem::path& file) {
    std::ifstream input(file);
    std::string id;
    if (input && std::getline(input, id) && IsUuid(id)) {
        return id;
    }
    return std::nullopt;
}

std::string MakeDistinctId(const std::filesystem::path& file) {
    std::string id = NewUuid();
    const std::string line = id + "\n";
    DurableFile::Write(file, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    return id;
}

std::unique_ptr<AnalyticsQueue> OpenQueue(const std::filesystem::path& file, std::size_t capacity) {
    try {
        return std::make_unique<AnalyticsQueue>(file, capacity);
    } catch (const Exception& error) {
        std::error_code ignored;
        // With no file on disk there is nothing to move aside, so the failure has another cause
        // and goes to the caller.
        if (!std::filesystem::exists(file, ignored)) {
            throw;
        }
        // A queue that cannot be read would stop analytics for good; its events are lost either
        // way, so it is kept aside for a look and a new one started.
        Log::Warning(kTag + std::string(error.what()) + "; moved aside, starting a new queue");
        const std::filesystem::path aside = file.string() + ".broken";
        // On POSIX systems the rename replaces an earlier .broken file, so only the latest one is
        // kept.
        std::filesystem::rename(file, aside);
        // SQLite finds its write-ahead log and shared-memory file by the database's name. Left in
        // place, the old ones would be taken as belonging to the new queue. A companion that does
        // not exist is no error.
        for (const char* companion : {"-wal", "-shm"}) {
            std::filesystem::remove(file.string() + companion, ignored);
        }
        return std::make_unique<AnalyticsQueue>(file, capacity);
    }
}

bool IsLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

// Empty when events may be sent to `endpoint`.
std::string EndpointProblem(const std::string& endpoint) {
    const std::optional<HttpPost::Origin> origin = HttpPost::OriginOf(endpoint);
    if (!origin) {
        return "it is not an address";
    }
    if (origin->scheme == "https" || (origin->scheme == "http" && IsLoopbackHost(origin->host))) {
        return {};
    }
    return "only https:// receivers are used (http:// only on this machine)";
}

utsname SystemNames() {
    utsname names{};
    if (uname(&names) != 0) {
        // The array holds pointers into names itself, so the copies fill the struct that is
        // returned.
        for (char* field : {names.sysname, names.release, names.machine}) {
            std::strcpy(field, "unknown");
        }
    }
    return names;
}

double ZoneOffsetHours() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC and includes daylight saving time; 19800 gives 5.5, so
    // the result need not be whole.
    return static_cast<double>(local.tm_gmtoff) / 3600.0;
}

}  // namespace

std::shared_ptr<AnalyticsClient> AnalyticsClient::Open(Options options) {
    std::error_code error;
    std::filesystem::create_directories(options.folder, error);
    if (error) {
        throw Exception("analytics: cannot make the folder " + options.folder.string() + ": " +
                        error.message());
    }
    auto queue = OpenQueue(QueueFile(options.folder), options.maxQueuedEvents);
    const std::filesystem::path idFile = options.folder / kDistinctIdFile;
    std::optional<std::string> distinctId = ReadDistinctId(idFile);
    const bool firstRun = !distinctId.has_value();
    if (firstRun) {
        distinctId = MakeDistinctId(idFile);
    }
    // AttachLifecycle calls weak_from_this, which yields a usable pointer only when a shared_ptr
    // owns the client. The private Passkey keeps outside code from constructing one in another
    // way.
    return std::make_shared<AnalyticsClient>(Passkey{}, std::move(options), std::move(queue),
                                             std::move(*distinctId), firstRun);
}

AnalyticsClient::AnalyticsClient(Passkey, Options options, std::unique_ptr<AnalyticsQueue> queue,
                                 std::string distinctId, bool firstRun)
    : m_Options(std::move(options)),
      m_Queue(std::move(queue)),
      m_DistinctId(std::move(distinctId)),
      m_FirstRun(firstRun) {}

AnalyticsClient::~AnalyticsClient() = default;

nlohmann::json AnalyticsClient::DescribeDevice(const Application& application, const Screen& screen) {
    const utsname system = SystemNames();
    return nlohmann::json{
        {"platform", Application::PlatformName(application.Platform())},
        {"app_version", application.Version()},
        {"product_name", application.ProductName()},
        {"os", system.sysname},
        {"os_version", system.release},
        {"device_model", system.machine},
        {"screen_width", screen.Width()},
        {"screen_height", screen.Height()},
        {"zone_offset", ZoneOffsetHours()},
    };
}

std::filesystem::path AnalyticsClient::QueueFile(const std::filesystem::path& folder) {
    return folder / "events.db";
}

Task<bool> AnalyticsClient::CalibrateTime(std::string server) {
    // The task captures copies and the shared offset but not the client, so it can finish after
    // the client is gone.
    return Task<bool>::Run(
        [server = std::move(server), offset = m_ClockOffsetMs, timeout = m_Options.timeServerTimeout] {
            const Outcome<std::chrono::milliseconds> result = SntpClient::QueryOffset(server, timeout);
            if (!result.IsSuccess()) {
                Log::Warning(kTag + std::string("cannot calibrate the clock against ") + server + ": " +
                             result.GetError() + "; event times come from the device clock");
                return false;
            }
            // Replaces the earlier offset instead of adding to it, so calibrating again does not
            // accumulate.
            offset->store(result.GetValue().count());
            return true;
        });
}

void AnalyticsClient::Initialise(std::string appId, std::string endpoint) {
    // Set before the endpoint is checked, so events are accepted and queued even when the endpoint
    // is empty or refused.
    m_AppId = std::move(appId);
    // The old sender goes first, so two never share the queue, and the early returns below leave
    // IsSending false.
    m_Sender.reset();
    if (endpoint.empty()) {
        Log::Info(kTag + std::string("no receiver endpoint; events stay queued"));
        return;
    }
    if (const std::string problem = EndpointProblem(endpoint); !problem.empty()) {
        Log::Warning(kTag + std::string("the receiver endpoint ") + HttpPost::Redacted(endpoint) +
                     " is not used: " + problem + "; events stay queued");
        return;
    }
    Log::Info(kTag + std::string("sending events to ") + HttpPost::Redacted(endpoint));
    m_Sender = std::make_unique<AnalyticsSender>(*m_Queue, std::move(endpoint), m_Options.sending);
}

void AnalyticsClient::Track(std::string_view event, const nlohmann::json::object_t& properties) {
    if (!IsInitialised() || event.empty()) {
        Log::Warning(kTag +
                     std::string(event.empty() ? "an event without a name" : "an event before Initialise") +
                     " is dropped");
        return;
    }
    // Starts from a copy of the presets; an event property with the same key then overwrites the
    // preset in this record only.
    nlohmann::ordered_json merged = m_Options.presetProperties;
    for (const auto& [key, value] : properties) {
        merged[key] = value;
    }
    nlohmann::ordered_json record{{"event", event},
                                  {"time", NowMilliseconds()},
                                  {"uuid", NewUuid()},
                                  {"app_id", m_AppId},
                                  {"distinct_id", m_DistinctId}};
    if (!m_AccountId.empty()) {
        record["account_id"] = m_AccountId;
    }
    record["properties"] = std::move(merged);
    // Invalid UTF-8 in a name or property is replaced in the output; the default handler would
    // throw. The size check below covers this whole text, not just the properties, and a body of
    // exactly maxEventBytes passes.
    const std::string body = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (body.size() > m_Options.maxEventBytes) {
        Log::Warning(kTag + std::string("the event ") + std::string(event) + " is " +
                     std::to_string(body.size()) + " bytes, over the limit of " +
                     std::to_string(m_Options.maxEventBytes) + "; dropped");
        return;
    }
    try {
        // A positive result from Append means old events made room for this one. The flag limits
        // the warning to one per client, however long the queue stays full.
        if (m_Queue->Append(body) > 0 && !m_WarnedFull) {
            m_WarnedFull = true;
            Log::Warning(kTag + std::string("the event queue is full (") +
                         std::to_string(m_Queue->Capacity()) + " events); the oldest events are dropped");
        }
    } catch (const Exception& error) {
        Log::Error(kTag + std::string("cannot queue the event ") + std::string(event) + ": " + error.what());
        return;
    }
    if (m_Sender) {
        m_Sender->Wake();
    }
}

void AnalyticsClient::Login(std::string accountId) {
    // The account id is written into a record when it is tracked, so events already queued keep
    // the one they had.
    m_AccountId = std::move(accountId);
}

void AnalyticsClient::EnableAutoTrack(AutoTrack kinds) {
    // Keeps just the bits not yet enabled, so no kind fires twice. With AppStart and AppCrash on
    // (5), asking for All (15) leaves 10: AppEnd and AppInstall.
    const std::uint32_t added = static_cast<std::uint32_t>(kinds) & ~m_AutoTrack;
    m_AutoTrack |= added;
    const auto newly = [added](AutoTrack kind) { return (added & static_cast<std::uint32_t>(kind)) != 0; };
    if (newly(AutoTrack::AppInstall) && m_FirstRun) {
        Track("app_install");
    }
    if (newly(AutoTrack::AppCrash)) {
        TrackCrashReports();
    }
    if (newly(AutoTrack::AppStart)) {
        // TrackAppEnd measures the session's duration from this moment.
        m_StartedAt = std::chrono::steady_clock::now();
        Track("app_start");
    }
    if (newly(AutoTrack::AppEnd)) {
        AttachLifecycle();
    }
}

void AnalyticsClient::TrackAppEnd() {
    if (!Enables(AutoTrack::AppEnd) || m_EndTracked) {
        return;
    }
    m_EndTracked = true;
    // The steady clock is unaffected by calibration or by changes to the system time. The duration
    // is rounded to milliseconds: 12.34567 seconds becomes 12.346.
    const std::chrono::duration<double> lasted = std::chrono::steady_clock::now() - m_StartedAt;
    Track("app_end", {{"duration", std::round(lasted.count() * 1000.0) / 1000.0}});
}

std::vector<nlohmann::json> AnalyticsClient::Queued(std::size_t limit) const {
    std::vector<nlohmann::json> events;
    for (const AnalyticsQueue::Entry& entry : m_Queue->Peek(limit)) {
        events.push_back(nlohmann::json::parse(entry.body));
    }
    return events;
}

bool AnalyticsClient::Enables(AutoTrack kind) const {
    // True when at least one bit matches, so a combined value such as All does not test that every
    // kind is enabled.
    return (m_AutoTrack & static_cast<std::uint32_t>(kind)) != 0;
}

void AnalyticsClient::TrackCrashReports() {
    if (m_Options.crashFolder.empty()) {
        return;
    }
    for (const CrashReporter::Report& report : CrashReporter::NewReports(m_Options.crashFolder)) {
        // Queued before the report is marked: if the process is killed between the two steps, the
        // crash is reported again with a new uuid instead of being lost.
        Track("app_crash", {{"crash_reason", report.reason}});
        CrashReporter::MarkReported(report);
    }
}

void AnalyticsClient::AttachLifecycle() {
    // World::Instance throws when there is no world. In that case nothing is attached, and app_end
    // depends on a direct call to TrackAppEnd.
    if (!World::HasInstance()) {
        return;
    }
    SceneObject& holder = World::Instance().CreateObject("AnalyticsLifecycle");
    // The holder is a root object, and UnloadScene destroys roots that are not kept; without this
    // a scene change would remove it long before shutdown.
    holder.DontDestroyOnLoad();
    // A weak pointer does not by itself keep the client alive for as long as the world.
    holder.AddComponent<AnalyticsLifecycle>(weak_from_this());
}

std::int64_t AnalyticsClient::NowMilliseconds() const {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The offset is read anew for each event, so a calibration that finishes mid-session affects
    // later events only. An offset of 1500 turns a device time of 10000 into 11500.
    return now.count() + m_ClockOffsetMs->load();
}

}  // namespace engine
