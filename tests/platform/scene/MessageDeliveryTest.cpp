/*
 * Sends text to scene objects by object name and handler name, then checks the return value, the
 * order of receipt and what the log holds. The component types differ in how their handler
 * behaves: one records, one throws, one adds a component, and one has no handler. Recording goes
 * through a file-wide pointer that the fixture aims at its own vector, so a MessageTarget can only
 * take a message while such a fixture is alive. The last test skips delivery and talks to the
 * component registry directly.
 */
#include "platform/scene/MessageDelivery.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/scene/ComponentRegistry.h"
#include "support/TestWorld.h"

namespace {

// Handlers reach the test's vector through this pointer because the world creates the components
// and they have no link to the fixture. They dereference it without a null check.
std::vector<std::string>* g_received = nullptr;

// Records the texts it receives, tagged.
class MessageTarget : public engine::Component {
public:
    explicit MessageTarget(std::string name = "t") : tag(std::move(name)) {}
    std::string tag;

    void OnPlatformText(const std::string& text) { g_received->push_back(tag + ":" + text); }
};

// Throws from its handler, as a faulty game handler might.
class ThrowingTarget : public engine::Component {
public:
    void OnPlatformText(const std::string&) { throw std::runtime_error("handler failed"); }
};

// Adds a component to its own object while the message is being delivered.
class GrowingTarget : public engine::Component {
public:
    void OnPlatformText(const std::string&) { GetSceneObject().AddComponent<MessageTarget>("added"); }
};

// A component without message handlers.
class SilentTarget : public engine::Component {};

KEEL_COMPONENT(MessageTarget, tag);
KEEL_MESSAGE(MessageTarget, OnPlatformText);
KEEL_COMPONENT(ThrowingTarget);
KEEL_MESSAGE(ThrowingTarget, OnPlatformText);
KEEL_COMPONENT(GrowingTarget);
KEEL_MESSAGE(GrowingTarget, OnPlatformText);
KEEL_COMPONENT(SilentTarget);

using engine::MessageDelivery;
using keel::test::TestWorld;

class MessageDeliveryTest : public ::testing::Test {
protected:
    MessageDeliveryTest() { g_received = &received; }

    // Declared before the world so that it is destroyed after it: the vector outlives every
    // component that could still write to it.
    std::vector<std::string> received;
    TestWorld world;
};

TEST_F(MessageDeliveryTest, CallsEveryHandlerOfTheNamedObjectInComponentOrder) {
    engine::SceneObject& receiver = world->CreateObject("Receiver");
    receiver.AddComponent<MessageTarget>("a");
    receiver.AddComponent<SilentTarget>();
    // Disabling the component must not keep the message from it; "b" is expected in the results
    // all the same.
    receiver.AddComponent<MessageTarget>("b").SetEnabled(false);
    world->CreateObject("Other").AddComponent<MessageTarget>("other");

    EXPECT_TRUE(MessageDelivery::SendMessage(world.world(), "Receiver", "OnPlatformText", "login|abc"));

    EXPECT_EQ(received, (std::vector<std::string>{"a:login|abc", "b:login|abc"}));
    EXPECT_EQ(world.log().Count(engine::LogType::Warning), 0u);
}

TEST_F(MessageDeliveryTest, MissingObjectsAndHandlersAreWarnedWithoutTheText) {
    engine::SceneObject& hidden = world->CreateObject("Hidden");
    hidden.AddComponent<MessageTarget>("hidden");
    hidden.SetActive(false);
    world->CreateObject("Silent").AddComponent<SilentTarget>();

    EXPECT_FALSE(MessageDelivery::SendMessage(world.world(), "Nowhere", "OnPlatformText", "token-1"));
    EXPECT_FALSE(MessageDelivery::SendMessage(world.world(), "Hidden", "OnPlatformText", "token-2"));
    EXPECT_FALSE(MessageDelivery::SendMessage(world.world(), "Silent", "OnPlatformText", "token-3"));
    // Differs from the registered handler name only in the case of its first letter. Each of the
    // four failed sends accounts for one of the four warnings counted below.
    EXPECT_FALSE(MessageDelivery::SendMessage(world.world(), "Hidden", "onPlatformText", "token-4"));

    EXPECT_TRUE(received.empty());
    EXPECT_EQ(world.log().Count(engine::LogType::Warning), 4u);
    EXPECT_TRUE(world.log().Contains("'Nowhere'"));
    EXPECT_TRUE(world.log().Contains("'Silent'"));
    // All four texts begin with "token", so this one check covers them: a message can carry a
    // credential and must stay out of the log.
    EXPECT_FALSE(world.log().Contains("token"));
}

TEST_F(MessageDeliveryTest, AFailingOrGrowingHandlerDoesNotStopTheOthers) {
    engine::SceneObject& receiver = world->CreateObject("Receiver");
    receiver.AddComponent<ThrowingTarget>();
    receiver.AddComponent<GrowingTarget>();
    receiver.AddComponent<MessageTarget>("last");

    // The send still counts as delivered although the first handler threw.
    EXPECT_TRUE(MessageDelivery::SendMessage(world.world(), "Receiver", "OnPlatformText", "x"));

    // "added:x" is absent: a component added during delivery does not receive the message that
    // caused it to be added. The count of 4 below proves that it was added nonetheless.
    EXPECT_EQ(received, std::vector<std::string>{"last:x"});
    EXPECT_EQ(world.log().Count(engine::LogType::Exception), 1u);
    EXPECT_TRUE(world.log().Contains("handler failed"));
    EXPECT_EQ(receiver.ComponentCount(), 4u);
}

TEST(MessageRegistrationTest, NeedsARegisteredTypeAndOneHandlerPerName) {
    auto& registry = engine::ComponentRegistry::Instance();
    auto noop = [](engine::Component&, const std::string&) {};

    // The first call fails because int is no registered component, the second because KEEL_MESSAGE
    // has already given MessageTarget a handler of that name.
    EXPECT_THROW(registry.AddMessage(typeid(int), {"OnPlatformText", noop}), engine::Exception);
    EXPECT_THROW(registry.AddMessage(typeid(MessageTarget), {"OnPlatformText", noop}), engine::Exception);
    ASSERT_NE(registry.Find("SilentTarget"), nullptr);
    EXPECT_EQ(registry.Find("SilentTarget")->FindMessage("OnPlatformText"), nullptr);
    EXPECT_NE(registry.Find("MessageTarget")->FindMessage("OnPlatformText"), nullptr);
}

}  // namespace
