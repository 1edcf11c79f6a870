/*
 * Checks two parts of BootServices: the teardowns run at a restart, and the helper that destroys
 * root objects by name. The first test registers recording callbacks out of stage order, runs them
 * once and compares the recorded names with the order expected. The second builds a small scene,
 * calls the function the helper returns and looks at the roots left one frame later.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "boot/BootServices.h"
#include "platform/scene/SceneObject.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TestWorld;
using Stage = BootServices::RestartStage;

// Teardowns added for one test and removed with it: the registry is the process's.
class ScopedTeardowns {
public:
    // An id in the list may already be removed, or be the 0 given for a null teardown, so this
    // loop relies on RemoveRestartTeardown ignoring ids it does not hold.
    ~ScopedTeardowns() {
        for (uint64_t id : m_ids) {
            BootServices::Instance().RemoveRestartTeardown(id);
        }
    }
    uint64_t Add(Stage stage, BootServices::RestartTeardown teardown) {
        const uint64_t id = BootServices::Instance().AddRestartTeardown(stage, std::move(teardown));
        m_ids.push_back(id);
        return id;
    }

private:
    std::vector<uint64_t> m_ids;
};

TEST(BootServicesTest, RestartTeardownRunsByStageThenByRegistrationAndSurvivesAThrowingOne) {
    TestWorld world;
    std::vector<std::string> ran;
    ScopedTeardowns teardowns;
    const auto recording = [&ran](std::string name) { return [&ran, name] { ran.push_back(name); }; };
    teardowns.Add(Stage::EventHub, recording("hub"));
    teardowns.Add(Stage::Timers, recording("timers 1"));
    teardowns.Add(Stage::ServiceHosts, [&ran] {
        ran.push_back("hosts (throws)");
        throw std::runtime_error("host teardown failed");
    });
    const uint64_t removed = teardowns.Add(Stage::GameState, recording("removed"));
    teardowns.Add(Stage::SoundHost, recording("sound"));
    teardowns.Add(Stage::Timers, recording("timers 2"));
    teardowns.Add(Stage::ResourceFacades, recording("facades"));
    // Registering from inside a run must not join that run: the new name is absent from the
    // expected list below. Its id still goes through the guard, so the registration ends with the
    // test.
    teardowns.Add(Stage::ResourceLoaders, [&] {
        ran.push_back("loaders");
        teardowns.Add(Stage::GameState, recording("added during the teardown"));
    });
    EXPECT_EQ(teardowns.Add(Stage::GameState, nullptr), 0u);
    BootServices::Instance().RemoveRestartTeardown(removed);
    // Removing the same id again must do nothing.
    BootServices::Instance().RemoveRestartTeardown(removed);

    BootServices::Instance().RunRestartTeardown();

    // The hub was registered first but its stage comes last, and it still runs after the hosts
    // teardown has thrown. The two timers share a stage and keep their order of registration.
    EXPECT_EQ(ran, (std::vector<std::string>{"sound", "timers 1", "timers 2", "loaders", "facades",
                                             "hosts (throws)", "hub"}));
    const std::vector<std::string> errors = world.log().Lines(engine::LogType::Exception);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("host teardown failed"), std::string::npos) << errors[0];
}

TEST(BootServicesTest, DestroyingRootsTakesEveryRootOfTheNameActiveOrNotAndNothingElse) {
    TestWorld world;
    world->CreateObject("SoundManager");
    world->CreateObject("SoundManager").SetActive(false);
    engine::SceneObject& other = world->CreateObject("Other");
    // The same name below another root must survive, as the match covers roots and not their
    // children.
    world->CreateObject("SoundManager", &other);

    BootServices::DestroyingRoots("SoundManager")();
    world.Frame();

    ASSERT_EQ(world->RootCount(), 1u);
    EXPECT_EQ(&world->Root(0), &other);
    EXPECT_NE(other.Find("SoundManager"), nullptr) << "only roots go";
}

}  // namespace
