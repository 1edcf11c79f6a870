#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "boot/BaseEvent.h"
#include "platform/host/Application.h"
#include "platform/scene/MessageDelivery.h"
#include "platform/scene/World.h"
#include "platform/sdk/AndroidClassRegistry.h"
#include "services/CallPlatform.h"
#include "services/PlatformAPI.h"
#include "services/PlatformBaseMessage.h"
#include "services/PlatformCallbackRecevier.h"
#include "services/PlatformPayMessage.h"
#include "services/PlatformRoleInfoMessage.h"
#include "services/Sdk2CpTongJi.h"
#include "support/TestWorld.h"

namespace GameDll {
namespace {

using engine::RuntimePlatform;
using keel::test::TestWorld;
using Received = std::pair<std::string, std::string>;

constexpr const char* kReceiveMethod = "OnReceivePlatformMessage";

TestWorld::Configure ReceiverNamed(std::string objectName) {
    return [objectName = std::move(objectName)](engine::ApplicationConfig& config) {
        config.settings[PlatformCallbackRecevier::ObjectNameSetting] = objectName;
    };
}

// A receiver in the world and everything it raises to the game.
class PlatformBridgeTest : public ::testing::Test {
protected:
    explicit PlatformBridgeTest(RuntimePlatform platform = RuntimePlatform::Android,
                                const TestWorld::Configure& configure = nullptr)
        : world(platform, configure) {
        PlatformCallbackRecevier::m_IsVeskoCallSwitchLogin = false;
        BaseEvent::GetInstance().OnPlatformMessageReceived.Add(
            [this](const std::string& cmd, const std::string& value) { received.emplace_back(cmd, value); });
        BaseEvent::GetInstance().OnSendTongjiTrack.Add(
            [this](const std::string& name) { tracks.push_back(name); });
    }
    ~PlatformBridgeTest() override {
        BaseEvent::Destroy();
        engine::AndroidClassRegistry::Instance().Reset();
        PlatformCallbackRecevier::m_IsVeskoCallSwitchLogin = false;
    }

    PlatformCallbackRecevier& AddReceiver(const std::string& objectName) {
        return world->CreateObject(objectName).AddComponent<PlatformCallbackRecevier>();
    }

    TestWorld world;
    std::vector<Received> received;
    std::vector<std::string> tracks;
};

// ---- incoming messages ----

struct SplitCase {
    std::string name;
    std::string data;
    Received raised;
};

class PlatformMessageSplitTest : public PlatformBridgeTest,
                                 public ::testing::WithParamInterface<SplitCase> {};

TEST_P(PlatformMessageSplitTest, RaisesCommandAndValue) {
    AddReceiver("PlatformCallbackRecevier").OnReceivePlatformMessage(GetParam().data);

    EXPECT_EQ(received, std::vector<Received>{GetParam().raised});
}

INSTANTIATE_TEST_SUITE_P(Messages, PlatformMessageSplitTest,
                         ::testing::Values(SplitCase{"CommandAndValue", "login|abc", {"login", "abc"}},
                                           SplitCase{"NoBar", "login", {"login", "login"}},
                                           SplitCase{"TwoBars", "pay|a|b", {"pay", "pay|a|b"}},
                                           SplitCase{"EmptyCommand", "|x", {"", "x"}},
                                           SplitCase{"EmptyValue", "exit|", {"exit", ""}},
                                           SplitCase{"OnlyBars", "||", {"", "||"}},
                                           SplitCase{"Empty", "", {"", ""}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PlatformBridgeTest, OwnSwitchAccountSwallowsExactlyOneLogout) {
    PlatformCallbackRecevier& receiver = AddReceiver("PlatformCallbackRecevier");
    PlatformCallbackRecevier::m_IsVeskoCallSwitchLogin = true;

    receiver.OnReceivePlatformMessage("login|u2");
    EXPECT_TRUE(PlatformCallbackRecevier::m_IsVeskoCallSwitchLogin);
    receiver.OnReceivePlatformMessage("logout|u1");
    EXPECT_FALSE(PlatformCallbackRecevier::m_IsVeskoCallSwitchLogin);
    receiver.OnReceivePlatformMessage("logout|u1");

    EXPECT_EQ(received, (std::vector<Received>{{"login", "u2"}, {"logout", "u1"}}));
    EXPECT_TRUE(world.log().Contains("我们研发自己调用的switchAccount, 不需要会给逻辑那边"));
}

TEST_F(PlatformBridgeTest, MappedCommandsRaiseTheirAnalyticsEventWhateverTheValue) {
    PlatformCallbackRecevier& receiver = AddReceiver("PlatformCallbackRecevier");

    receiver.OnReceivePlatformMessage("onShowLoginUi|1");
    receiver.OnReceivePlatformMessage("onDenyFilePermission");
    receiver.OnReceivePlatformMessage("onshowloginui|1");
    receiver.OnReceivePlatformMessage("onShowLoginUi|a|b");  // two bars: the command is still the first piece
    receiver.OnReceivePlatformMessage("login|abc");

    EXPECT_EQ(tracks, (std::vector<std::string>{"tcdlym", "jjfw", "tcdlym"}));
    EXPECT_EQ(received.size(), 5u);
}

TEST_F(PlatformBridgeTest, OnSystemTongJiIgnoresUnknownNotifications) {
    Sdk2CpTongJi::OnSystemTongJi("onInitSuccess");
    Sdk2CpTongJi::OnSystemTongJi("ONINITSUCCESS");
    Sdk2CpTongJi::OnSystemTongJi("sdkcshcg");

    EXPECT_EQ(tracks, std::vector<std::string>{"sdkcshcg"});
}

struct LogCase {
    std::string name;
    std::string data;
    std::string line;
};

class PlatformMessageLogTest : public PlatformBridgeTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(PlatformMessageLogTest, HidesAccountAndPaymentValues) {
    PlatformCallbackRecevier::m_IsVeskoCallSwitchLogin = true;  // the swallowed path logs the same line
    AddReceiver("PlatformCallbackRecevier").OnReceivePlatformMessage(GetParam().data);

    const auto entries = world.log().Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().type, engine::LogType::Info);
    EXPECT_EQ(entries.front().line, "[PlatformCallbackRecevier] Recv: " + GetParam().line);
    EXPECT_FALSE(world.log().Contains("s3cret")) << "a secret value reached the log";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PlatformMessageLogTest,
    ::testing::Values(LogCase{"Login", "login|s3cret-token", "login|<hidden 12 bytes>"},
                      LogCase{"SwitchAccount", "switchAccount|{\"token\":\"s3cret\"}",
                              "switchAccount|<hidden 18 bytes>"},
                      LogCase{"Logout", "logout|s3cret", "logout|<hidden 6 bytes>"},
                      LogCase{"Buy", "buy|order-s3cret", "buy|<hidden 12 bytes>"},
                      LogCase{"PayWithBars", "pay|s3cret|b", "pay|<hidden 8 bytes>"},
                      LogCase{"OtherLetterCase", "Login|s3cret", "Login|<hidden 6 bytes>"},
                      LogCase{"EmptyValue", "login|", "login|<hidden 0 bytes>"},
                      LogCase{"CommandOnly", "login", "login"},
                      LogCase{"Notification", "onShowLoginUi|1", "onShowLoginUi|1"},
                      LogCase{"Exit", "exit|ok", "exit|ok"}, LogCase{"EmptyCommand", "|x", "|x"}),
    [](const auto& info) { return info.param.name; });

// ---- addressing the receiver ----

class ConfiguredReceiverTest : public PlatformBridgeTest {
protected:
    ConfiguredReceiverTest() : PlatformBridgeTest(RuntimePlatform::Android, ReceiverNamed("SdkBridge")) {}
};

TEST_F(ConfiguredReceiverTest, PlatformSideReachesTheReceiverByTheConfiguredNameAcrossSceneChanges) {
    AddReceiver("SdkBridge");
    const std::string objectName = PlatformCallbackRecevier::ObjectName(world->GetApplication());
    ASSERT_EQ(objectName, "SdkBridge");

    world->UnloadScene();
    world.Frame();

    EXPECT_TRUE(engine::MessageDelivery::SendMessage(world.world(), objectName, kReceiveMethod, "login|abc"));
    EXPECT_EQ(received, (std::vector<Received>{{"login", "abc"}}));
    EXPECT_EQ(world.log().Count(engine::LogType::Warning), 0u);
}

TEST_F(ConfiguredReceiverTest, AReceiverOnAnotherObjectIsWarnedAboutAndNotReached) {
    AddReceiver("PlatformCallbackRecevier");

    EXPECT_TRUE(world.log().Contains("'PlatformCallbackRecevier' is not named 'SdkBridge'"));
    EXPECT_FALSE(
        engine::MessageDelivery::SendMessage(world.world(), "SdkBridge", kReceiveMethod, "login|abc"));
    EXPECT_TRUE(received.empty());
}

TEST_F(PlatformBridgeTest, WithoutTheSettingTheReceiverObjectIsNamedAfterTheComponent) {
    EXPECT_EQ(PlatformCallbackRecevier::ObjectName(world->GetApplication()), "PlatformCallbackRecevier");
    AddReceiver("PlatformCallbackRecevier");

    EXPECT_TRUE(
        engine::MessageDelivery::SendMessage(world.world(), "PlatformCallbackRecevier", kReceiveMethod, "x"));
    EXPECT_EQ(received, (std::vector<Received>{{"x", "x"}}));
}

// ---- outgoing calls ----

// Stands for an exception raised on the Android side.
struct AndroidSideError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class AndroidCallTest : public PlatformBridgeTest {
protected:
    void RegisterBridge(std::function<void()> construct = nullptr) {
        engine::AndroidClassRegistry::Instance().Register({
            .name = KSN::CallPlatform::BridgeClassName,
            .construct =
                [this, construct = std::move(construct)] {
                    ++instances;
                    if (construct) {
                        construct();
                    }
                },
            .staticMethods = {{"VeskoCallPlatform",
                               [this](const std::string& text) {
                                   sent.push_back(text);
                                   return std::string("ok");
                               }},
                              {"DiskSize", [](const std::string&) { return std::string("123"); }},
                              {"Fails",
                               [](const std::string&) -> std::string { throw AndroidSideError("boom"); }}},
        });
    }

    int instances = 0;
    std::vector<std::string> sent;
};

TEST_F(AndroidCallTest, CallsTheBridgeClassWithANewInstanceEachTime) {
    RegisterBridge();
    const std::string exitText = ToJsonText(PlatformBaseMessage::ForCommand(PlatformAPI::exit));

    EXPECT_EQ(KSN::CallPlatform::callFunc("VeskoCallPlatform", exitText), "ok");
    EXPECT_EQ(KSN::CallPlatform::callFunc("DiskSize", ""), "123");

    EXPECT_EQ(sent, std::vector<std::string>{R"({"cmd":"exit"})"});
    EXPECT_EQ(instances, 2);
}

TEST_F(AndroidCallTest, EveryFailureOnTheWayIsAnEmptyAnswerAndNothingIsLogged) {
    EXPECT_EQ(KSN::CallPlatform::callFunc("DiskSize", "x"), "") << "no bridge class registered";

    RegisterBridge();
    EXPECT_EQ(KSN::CallPlatform::callFunc("Missing", "x"), "");
    EXPECT_EQ(KSN::CallPlatform::callFunc("diskSize", "x"), "");
    EXPECT_EQ(KSN::CallPlatform::callFunc("Fails", "x"), "");

    engine::AndroidClassRegistry::Instance().Reset();
    RegisterBridge([] { throw AndroidSideError("no instance"); });
    EXPECT_EQ(KSN::CallPlatform::callFunc("VeskoCallPlatform", "x"), "");

    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(world.log().Entries().empty());
}

class LocalCallTest : public PlatformBridgeTest, public ::testing::WithParamInterface<RuntimePlatform> {
protected:
    LocalCallTest() : PlatformBridgeTest(GetParam()) {}
};

TEST_P(LocalCallTest, AnswersLocallyAndNeverReachesTheAndroidClass) {
    engine::AndroidClassRegistry::Instance().Register({
        .name = KSN::CallPlatform::BridgeClassName,
        .construct = {},
        .staticMethods = {{"VeskoCallPlatform", [](const std::string&) { return std::string("android"); }},
                          {"DiskSize", [](const std::string&) { return std::string("android"); }}},
    });

    EXPECT_EQ(KSN::CallPlatform::callFunc("DiskSize", ""), "524288000");
    EXPECT_EQ(KSN::CallPlatform::callFunc("DiskSize", "anything"), "524288000");
    EXPECT_EQ(KSN::CallPlatform::callFunc("VeskoCallPlatform", R"({"cmd":"login"})"), "");
    EXPECT_EQ(KSN::CallPlatform::callFunc("diskSize", ""), "");
    EXPECT_TRUE(world.log().Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(OffAndroid, LocalCallTest,
                         ::testing::Values(RuntimePlatform::IPhonePlayer, RuntimePlatform::WindowsPlayer,
                                           RuntimePlatform::WindowsEditor, RuntimePlatform::OSXPlayer,
                                           RuntimePlatform::Other),
                         [](const auto& info) {
                             std::string name(engine::Application::PlatformName(info.param));
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

// ---- message records ----

std::vector<std::string> KeysOf(const std::string& jsonText) {
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(jsonText);
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(PlatformMessageTest, CommandNamesAreTheMembersAsDeclared) {
    const std::vector<std::pair<PlatformAPI, std::string>> commands = {
        {PlatformAPI::login, "login"},
        {PlatformAPI::switchAccount, "switchAccount"},
        {PlatformAPI::logout, "logout"},
        {PlatformAPI::exit, "exit"},
        {PlatformAPI::onResume, "onResume"},
        {PlatformAPI::onPause, "onPause"},
        {PlatformAPI::onDestroy, "onDestroy"},
        {PlatformAPI::buy, "buy"},
        {PlatformAPI::START, "START"},
        {PlatformAPI::UPGRADE, "UPGRADE"},
        {PlatformAPI::CREATE, "CREATE"},
        {PlatformAPI::Channel, "Channel"},
        {PlatformAPI::test, "test"}};
    for (size_t i = 0; i < commands.size(); ++i) {
        const auto& [command, name] = commands[i];
        EXPECT_EQ(static_cast<int32_t>(command), static_cast<int32_t>(i)) << name;
        EXPECT_EQ(ToJsonText(PlatformBaseMessage::ForCommand(command)), R"({"cmd":")" + name + R"("})");
    }
    EXPECT_THROW(PlatformAPIName(static_cast<PlatformAPI>(13)), std::exception);
}

TEST(PlatformMessageTest, RecordsWriteTheirFieldsBaseFirstInDeclarationOrder) {
    PlatformRoleInfoMessage role;
    role.cmd = "UPGRADE";
    role.ServerName = "一服";
    role.GameRoleLevel = "12";
    PlatformPayMessage pay;
    pay.cmd = "buy";
    pay.GameRoleID = "r1";
    pay.cPOrderID = "o-9";
    pay.Price = "6.00";

    const std::vector<std::string> roleKeys = {
        "cmd",           "ServerID", "ServerName",  "ServerStartTime", "GameRoleName",  "GameRoleID",
        "GameRoleLevel", "VipLevel", "GameBalance", "PartyName",       "CreateRoleTime"};
    std::vector<std::string> payKeys = roleKeys;
    payKeys.insert(payKeys.end(), {"cPOrderID", "ProductID", "ProductName", "ProductDesc", "Price", "Amount",
                                   "ExchangeRate", "CurrencyCode", "ExtrasParams"});

    EXPECT_EQ(KeysOf(ToJsonText(role)), roleKeys);
    EXPECT_EQ(KeysOf(ToJsonText(pay)), payKeys);
    const auto roleJson = nlohmann::json::parse(ToJsonText(role));
    EXPECT_EQ(roleJson["ServerName"], "一服");
    EXPECT_EQ(roleJson["GameRoleLevel"], "12");
    EXPECT_EQ(roleJson["ServerID"], "");
    const auto payJson = nlohmann::json::parse(ToJsonText(pay));
    EXPECT_EQ(payJson["cmd"], "buy");
    EXPECT_EQ(payJson["GameRoleID"], "r1");
    EXPECT_EQ(payJson["cPOrderID"], "o-9");
    EXPECT_EQ(payJson["Price"], "6.00");
}

TEST(PlatformMessageTest, BytesThatAreNotUtf8DoNotFailTheSend) {
    PlatformRoleInfoMessage role;
    role.GameRoleName = std::string("a\xff", 2);

    EXPECT_EQ(nlohmann::json::parse(ToJsonText(role))["GameRoleName"], "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace GameDll
