/*
 * Drives a real AnalyticsClient against a temporary folder and, where delivery matters, an HTTP
 * server inside the test process. State passes from one client to the next through the folder: a
 * test queues events, lets that client go and opens another that finds the queue and the distinct
 * id again. Receiver records what arrives on its server thread, and the test thread waits on it
 * before comparing batches. The delivery tests finish by tracking one extra event, whose batch
 * shows whether anything was left over. Other tests read the queue back directly or search the
 * captured log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/core/CaptureLogSink.h"
#include "platform/sdk/AnalyticsClient.h"
#include "platform/sdk/CrashReporter.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/SntpResponder.h"
#include "support/TempFolder.h"
#include "support/TestWorld.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using keel::test::ChildProcess;
using keel::test::TempFolder;
using nlohmann::json;
using AutoTrack = AnalyticsClient::AutoTrack;

// A ceiling, not a pause: the wait ends as soon as the posts are there, so the full time is spent
// only when a test is failing.
constexpr auto kPostTimeout = 10s;

// A receiver endpoint on 127.0.0.1: keeps every batch posted to /collect and answers it with the
// status `decide` gives for it (the batch and how many came before it).
class Receiver {
public:
    using Decide = std::function<int(const json& batch, int index)>;
    // `at` is taken on the steady clock when the post is recorded, so differences between posts
    // give the retry delays even if the system clock is changed meanwhile.
    struct Post {
        json batch;
        std::string contentType;
        std::chrono::steady_clock::time_point at;
    };

    explicit Receiver(Decide decide = [](const json&, int) { return 200; }) : m_Decide(std::move(decide)) {
        m_Server.Post("/collect", [this](const httplib::Request& request, httplib::Response& response) {
            response.status = Record(request);
        });
        // Binding comes before the thread starts, so the port the system picked is known to Url()
        // as soon as the constructor returns.
        m_Port = m_Server.bind_to_any_port("127.0.0.1");
        m_Thread = std::thread([this] { m_Server.listen_after_bind(); });
        // stop() works only once the accept loop runs; connections queue on the bound socket meanwhile.
        while (!m_Server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~Receiver() {
        // The order matters: stop() makes listen_after_bind() return, which lets join() finish.
        // The handler uses the mutex and the posts, so the thread has to be gone before those
        // members are destroyed.
        m_Server.stop();
        m_Thread.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/collect"; }

    // The first `count` posts, once they have arrived; fails the test after kPostTimeout.
    std::vector<Post> WaitForPosts(std::size_t count) {
        std::unique_lock lock(m_Mutex);
        const bool arrived = m_Arrived.wait_for(lock, kPostTimeout, [&] { return m_Posts.size() >= count; });
        EXPECT_TRUE(arrived) << "only " << m_Posts.size() << " of " << count << " posts arrived";
        // Returns a copy of whatever has arrived by now: more than `count` if further posts came
        // in, fewer after a timeout. EXPECT_TRUE does not stop the test, so callers assert the
        // size before they index.
        return m_Posts;
    }

private:
    int Record(const httplib::Request& request) {
        std::lock_guard lock(m_Mutex);
        json batch = json::parse(request.body);
        // The size before the push is the index, so the first batch is number 0. `m_Decide` must
        // see the batch before it is moved into the post, and it runs under the lock, so it must
        // not call back into WaitForPosts.
        const int status = m_Decide(batch, static_cast<int>(m_Posts.size()));
        m_Posts.push_back(Post{std::move(batch), request.get_header_value("Content-Type"),
                               std::chrono::steady_clock::now()});
        // The waiter can wake before the client has received its answer. A recorded post therefore
        // proves arrival, not that the client has already removed the events from its queue.
        m_Arrived.notify_all();
        return status;
    }

    Decide m_Decide;
    httplib::Server m_Server;
    int m_Port = 0;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Arrived;
    std::vector<Post> m_Posts;
};

std::vector<std::string> Names(const json& events) {
    std::vector<std::string> names;
    for (const json& event : events) {
        // at() throws when an entry has no "event" key, so a malformed event fails the test
        // instead of yielding an empty name.
        names.push_back(event.at("event").get<std::string>());
    }
    return names;
}

std::vector<std::string> Names(const std::vector<json>& events) {
    return Names(json(events));
}

class AnalyticsClientTest : public ::testing::Test {
protected:
    AnalyticsClient::Options Options() const {
        AnalyticsClient::Options options;
        options.folder = folder.path() / "analytics";
        options.crashFolder = CrashReporter::ReportFolder(folder.path());
        options.presetProperties = json{{"platform", "android"}, {"app_version", "2.3.4"}};
        // Sending starts without delay and retries run on milliseconds, which keeps the tests
        // short. The retry test computes its expected minimum delays from the 20 ms set here, so
        // the two must change together.
        options.sending.flushDelay = 0ms;
        options.sending.firstRetryDelay = 20ms;
        options.sending.maxRetryDelay = 200ms;
        options.sending.requestTimeout = 5s;
        return options;
    }

    std::shared_ptr<AnalyticsClient> OpenClient(
        const std::string& endpoint = "",
        const std::function<void(AnalyticsClient::Options&)>& adjust = nullptr) {
        AnalyticsClient::Options options = Options();
        if (adjust) {
            // Runs after the defaults are set, so a test overrides just the options it cares
            // about.
            adjust(options);
        }
        auto client = AnalyticsClient::Open(std::move(options));
        client->Initialise("0123456789abcdef0123456789abcdef", endpoint);
        return client;
    }

    // Events queued by a client without a receiver, for a later client to send.
    void QueueEvents(const std::vector<std::string>& names) {
        // The client is released when this function returns, so the events can reach a later
        // client only through the folder they share.
        const auto client = OpenClient();
        for (const std::string& name : names) {
            client->Track(name);
        }
    }

    // Members are destroyed in reverse order, so the folder goes last. `log` refers into `capture`
    // and must stay declared after it.
    TempFolder folder;
    const keel::test::LogCapture capture;
    CaptureLogSink& log = capture.log();
};

// ---- the queue and the distinct id ----

TEST_F(AnalyticsClientTest, QueuedEventsAndTheDistinctIdOutliveTheClient) {
    std::string distinctId;
    {
        const auto first = OpenClient();
        EXPECT_TRUE(first->IsFirstRun());
        distinctId = first->DistinctId();
        first->Track("login_screen");
        first->Track("battle", {{"stage", 3}});
    }

    const auto second = OpenClient();

    EXPECT_FALSE(second->IsFirstRun());
    EXPECT_EQ(second->DistinctId(), distinctId);
    EXPECT_EQ(Names(second->Queued()), (std::vector<std::string>{"login_screen", "battle"}));
    // The id belongs to the folder: a further client on the same folder is compared with one
    // opened on a folder of its own, and the two ids must differ.
    EXPECT_NE(OpenClient()->DistinctId(), AnalyticsClient::Open([&] {
                                              auto options = Options();
                                              options.folder = folder.path() / "another";
                                              return options;
                                          }())
                                              ->DistinctId());
}

TEST_F(AnalyticsClientTest, AnEventCarriesItsIdentityTimeAndProperties) {
    const auto client = OpenClient();
    const auto before = std::chrono::system_clock::now();

    // "app_version" is also a preset property. The value given with the event has to win, while
    // the preset "platform" is still added.
    client->Track("buy", {{"gold", 50}, {"app_version", "overridden"}});
    client->Track("buy");

    const std::vector<json> events = client->Queued();
    ASSERT_EQ(events.size(), 2u);
    const json& event = events[0];
    EXPECT_EQ(event.at("app_id"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(event.at("distinct_id"), client->DistinctId());
    EXPECT_FALSE(event.contains("account_id"));
    // Compares the whole object, so an additional property the client added by itself would fail
    // here too.
    EXPECT_EQ(event.at("properties"),
              (json{{"platform", "android"}, {"app_version", "overridden"}, {"gold", 50}}));
    const auto time =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(event.at("time").get<int64_t>()));
    EXPECT_LE(std::chrono::abs(time - before), 5s);
    // The usual text form of a UUID is 32 hex digits and 4 hyphens, 36 characters. Two events of
    // the same name must still get different ones.
    EXPECT_EQ(event.at("uuid").get<std::string>().size(), 36u);
    EXPECT_NE(event.at("uuid"), events[1].at("uuid"));
}

TEST_F(AnalyticsClientTest, AQueuedEventSurvivesAKilledProcess) {
    // Killed as soon as Track has returned, with the client still open in the child: nothing after
    // it can be what kept the event.
    std::shared_ptr<AnalyticsClient> childClient;
    // `childClient` lives outside the lambda so that returning from the work does not destroy it.
    // A destructor run could write the queue out and hide a Track that had not stored its event.
    const ChildProcess::Killed killed = ChildProcess::KillAfter([&] {
        childClient = OpenClient();
        childClient->Track("before_kill");
    });
    ASSERT_TRUE(killed.workReturned) << "the child failed before its event was queued";

    EXPECT_EQ(Names(OpenClient()->Queued()), std::vector<std::string>{"before_kill"});
}

TEST_F(AnalyticsClientTest, TheQueueKeepsTheNewestEventsUpToItsCapacity) {
    const auto limited = [](AnalyticsClient::Options& options) {
        // With room for 3, "e3" pushes out "e0" and "e4" pushes out "e1", which leaves "e2" to
        // "e4". Two events are lost this way, yet one warning is expected.
        options.maxQueuedEvents = 3;
        options.maxEventBytes = 400;
    };
    {
        const auto client = OpenClient("", limited);
        for (const char* name : {"e0", "e1", "e2", "e3", "e4"}) {
            client->Track(name);
        }
        // The 500-character value alone exceeds the 400-byte limit. The event must be refused
        // before it takes a place, otherwise "e2" would be missing below.
        client->Track("huge", {{"blob", std::string(500, 'x')}});
    }

    EXPECT_EQ(Names(OpenClient("", limited)->Queued()), (std::vector<std::string>{"e2", "e3", "e4"}));
    EXPECT_EQ(log.Count(LogType::Warning), 2u) << "one warning for the full queue, one for the huge event";
    EXPECT_TRUE(log.Contains("the event queue is full (3 events)"));
    EXPECT_TRUE(log.Contains("the event huge is"));
}

TEST_F(AnalyticsClientTest, AQueueFileThatIsNotADatabaseIsSetAside) {
    std::filesystem::create_directories(folder.path() / "analytics");
    const auto queueFile = AnalyticsClient::QueueFile(folder.path() / "analytics");
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // client opens a complete file. The folder is created first because ofstream does not create
    // directories.
    std::ofstream(queueFile) << "this is not a database, and it is long enough to be read as a header";

    const auto client = OpenClient();
    client->Track("after_repair");

    EXPECT_EQ(Names(client->Queued()), std::vector<std::string>{"after_repair"});
    EXPECT_TRUE(std::filesystem::exists(queueFile.string() + ".broken"));
    EXPECT_TRUE(log.Contains("moved aside"));
}

TEST_F(AnalyticsClientTest, LaterEventsCarryTheAccountIdWhichIsNeverLogged) {
    const auto client = OpenClient();

    client->Login("player-5521");
    client->Track("in_game");
    client->Login("");
    client->Track("logged_out");

    const std::vector<json> events = client->Queued();
    ASSERT_EQ(events.size(), 2u);
    // The account id is fixed when an event is tracked: the later Login call does not change the
    // event already queued. After that call the key is absent, not null.
    EXPECT_EQ(events[0].at("account_id"), "player-5521");
    EXPECT_FALSE(events[1].contains("account_id"));
    EXPECT_FALSE(log.Contains("player-5521"));
}

// ---- sending ----

TEST_F(AnalyticsClientTest, SendsWhatIsQueuedInBatchesOldestFirstAndForgetsWhatWasTaken) {
    QueueEvents({"e0", "e1", "e2", "e3", "e4"});
    // Declared before the client in each sending test, so the client is destroyed first and does
    // not outlive the server it posts to.
    Receiver receiver;

    const auto client = OpenClient(receiver.Url(), [](auto& options) { options.sending.batchSize = 2; });
    // Five events in batches of two make three posts: 2, 2 and 1. Waiting for them before tracking
    // "e5" keeps that event out of the third batch.
    receiver.WaitForPosts(3);
    client->Track("e5");
    const std::vector<Receiver::Post> posts = receiver.WaitForPosts(4);

    ASSERT_EQ(posts.size(), 4u);
    EXPECT_EQ(Names(posts[0].batch), (std::vector<std::string>{"e0", "e1"}));
    EXPECT_EQ(Names(posts[1].batch), (std::vector<std::string>{"e2", "e3"}));
    EXPECT_EQ(Names(posts[2].batch), std::vector<std::string>{"e4"});
    // Had anything stayed queued, it would have gone out with the new event.
    EXPECT_EQ(Names(posts[3].batch), std::vector<std::string>{"e5"});
    EXPECT_EQ(posts[0].contentType, "application/json");
}

TEST_F(AnalyticsClientTest, RetriesAfterAServerErrorWithGrowingDelays) {
    QueueEvents({"first"});
    // Posts 0, 1 and 2 get a 500 and post 3 gets a 200, so "first" takes four attempts and
    // "second" arrives as the fifth post.
    Receiver receiver([](const json&, int index) { return index < 3 ? 500 : 200; });

    const auto client = OpenClient(receiver.Url());
    receiver.WaitForPosts(4);
    client->Track("second");
    const std::vector<Receiver::Post> posts = receiver.WaitForPosts(5);

    ASSERT_EQ(posts.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        // Whole batches are compared, including uuid and time, so a retry must resend the stored
        // event and not stamp a new one.
        EXPECT_EQ(posts[i].batch, posts[0].batch) << "attempt " << i << " sends the same events again";
    }
    for (int i = 1; i < 4; ++i) {
        // The minimum doubles: 20 ms before attempt 1, 40 ms before attempt 2, 80 ms before
        // attempt 3, all below the 200 ms cap. There is no upper check, because a busy machine can
        // stretch a delay.
        EXPECT_GE(posts[i].at - posts[i - 1].at, 20ms * (1 << (i - 1))) << "delay before attempt " << i;
    }
    EXPECT_EQ(Names(posts[4].batch), std::vector<std::string>{"second"});
    EXPECT_TRUE(log.Contains("HTTP 500; they stay queued"));
}

TEST_F(AnalyticsClientTest, AnEventTheReceiverRefusesIsDroppedAndTheRestDelivered) {
    QueueEvents({"good1", "bad", "good2"});
    // The quotes make the search match the complete JSON string "bad". The full batch of three is
    // refused, then each event is sent alone, which gives 1 + 3 = 4 posts. Only the single "bad"
    // is refused again, and it must not come back with "after".
    Receiver receiver(
        [](const json& batch, int) { return batch.dump().find("\"bad\"") != std::string::npos ? 400 : 200; });

    const auto client = OpenClient(receiver.Url());
    receiver.WaitForPosts(4);
    client->Track("after");
    const std::vector<Receiver::Post> posts = receiver.WaitForPosts(5);

    ASSERT_EQ(posts.size(), 5u);
    EXPECT_EQ(Names(posts[0].batch), (std::vector<std::string>{"good1", "bad", "good2"}));
    EXPECT_EQ(Names(posts[1].batch), std::vector<std::string>{"good1"});
    EXPECT_EQ(Names(posts[2].batch), std::vector<std::string>{"bad"});
    EXPECT_EQ(Names(posts[3].batch), std::vector<std::string>{"good2"});
    EXPECT_EQ(Names(posts[4].batch), std::vector<std::string>{"after"});
}

struct EndpointCase {
    std::string name;
    std::string endpoint;
    bool sends;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case by its name.
// Otherwise it would dump the bytes of the struct.
void PrintTo(const EndpointCase& value, std::ostream* out) {
    *out << value.name;
}

const EndpointCase kEndpoints[] = {
    {"Https", "https://receiver.example/collect?token=s3cr3t", true},
    {"HttpToLoopback", "http://127.0.0.1:9/collect?token=s3cr3t", true},
    {"HttpToAnotherHost", "http://receiver.example/collect?token=s3cr3t", false},
    {"NotAnAddress", "receiver/collect?token=s3cr3t", false},
    {"None", "", false},
};

// WithParamInterface adds the parameter to the existing fixture. Deriving from TestWithParam as
// well would bring in a second ::testing::Test base.
class AnalyticsEndpointTest : public AnalyticsClientTest,
                              public ::testing::WithParamInterface<EndpointCase> {};

TEST_P(AnalyticsEndpointTest, SendsOnlyOverTlsOrOnThisMachineAndNeverLogsTheQuery) {
    const auto client = OpenClient(GetParam().endpoint);

    // No event is tracked, so the check concerns the decision about the endpoint and does not
    // depend on anything answering there.
    EXPECT_EQ(client->IsSending(), GetParam().sends);
    EXPECT_FALSE(log.Contains("s3cr3t"));
    EXPECT_FALSE(log.Contains("/collect"));
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Endpoints, AnalyticsEndpointTest, ::testing::ValuesIn(kEndpoints),
                         [](const ::testing::TestParamInfo<EndpointCase>& info) { return info.param.name; });

// ---- time calibration ----

TEST_F(AnalyticsClientTest, EventTimesFollowTheTimeServerOnceItAnswered) {
    keel::test::SntpResponder server([](const keel::test::SntpResponder::Packet& request) {
        return keel::test::SntpResponder::Reply(request, 1h);
    });
    const auto client = OpenClient();

    // Get() has to come before Track, since the event takes its time when it is tracked.
    ASSERT_TRUE(client->CalibrateTime(server.Address()).Get());
    client->Track("calibrated");

    const auto time = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(client->Queued().at(0).at("time").get<int64_t>()));
    // The server runs one hour ahead, far beyond the 5 s tolerance, so an event stamped with the
    // plain device clock would fail.
    EXPECT_LE(std::chrono::abs(time - (std::chrono::system_clock::now() + 1h)), 5s);
}

TEST_F(AnalyticsClientTest, ASilentTimeServerLeavesTheDeviceClock) {
    keel::test::SntpResponder server([](const auto&) { return std::nullopt; });
    // The responder never replies, so calibration ends by timeout; 100 ms keeps that wait short.
    const auto client = OpenClient("", [](auto& options) { options.timeServerTimeout = 100ms; });

    EXPECT_FALSE(client->CalibrateTime(server.Address()).Get());
    client->Track("uncalibrated");

    const auto time = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(client->Queued().at(0).at("time").get<int64_t>()));
    EXPECT_LE(std::chrono::abs(time - std::chrono::system_clock::now()), 5s);
    EXPECT_TRUE(log.Contains("cannot calibrate the clock against " + server.Address()));
}

// ---- automatic events ----

TEST_F(AnalyticsClientTest, AutomaticEventsTellInstallStartCrashAndEnd) {
    std::vector<json> firstRun;
    {
        keel::test::TestWorld world;
        const auto client = OpenClient();
        client->EnableAutoTrack(AutoTrack::All);
        world.Frame();
        world->Shutdown();
        // Read after Shutdown, which is what adds "app_end", and while the client is still open.
        firstRun = client->Queued();
    }
    ASSERT_EQ(Names(firstRun), (std::vector<std::string>{"app_install", "app_start", "app_end"}));
    EXPECT_TRUE(firstRun[2].at("properties").at("duration").is_number());

    const auto crashFolder = CrashReporter::ReportFolder(folder.path());
    std::filesystem::create_directories(crashFolder);
    // The file stands in for a crash of an earlier run. Its "reason: " line supplies the text
    // expected as "crash_reason" below.
    std::ofstream(crashFolder / "crash-100-42.txt")
        << "app id: x\npid: 42\ntime: 100\nreason: signal 11 (SIGSEGV)\n";
    const auto second = OpenClient();
    second->EnableAutoTrack(AutoTrack::AppStart | AutoTrack::AppCrash | AutoTrack::AppInstall);
    // The second call repeats flags that are already on. It must add no second "app_start" or
    // "app_crash", and "app_install" stays away because this folder has been used before.
    second->EnableAutoTrack(AutoTrack::All);

    const std::vector<json> secondRun = second->Queued();
    // The first three events are left from the first run, as no receiver took them. The crash is
    // told ahead of the new start, and there is no second "app_end" since nothing was shut down.
    ASSERT_EQ(Names(secondRun),
              (std::vector<std::string>{"app_install", "app_start", "app_end", "app_crash", "app_start"}));
    EXPECT_EQ(secondRun[3].at("properties").at("crash_reason"), "signal 11 (SIGSEGV)");
    EXPECT_TRUE(CrashReporter::NewReports(crashFolder).empty()) << "a report is told once";
}

}  // namespace
}  // namespace engine
