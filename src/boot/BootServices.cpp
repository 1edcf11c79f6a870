#include "boot/BootServices.h"

#include <algorithm>
#include <exception>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

BootServices& BootServices::Instance() {
    static BootServices services;
    return services;
}

uint64_t BootServices::AddRestartTeardown(RestartStage stage, RestartTeardown teardown) {
    if (!teardown) {
        return 0;
    }
    m_teardowns.push_back({++m_nextTeardownId, stage, std::move(teardown)});
    return m_nextTeardownId;
}

void BootServices::RemoveRestartTeardown(uint64_t id) {
    std::erase_if(m_teardowns, [id](const Teardown& teardown) { return teardown.id == id; });
}

BootServices::RestartTeardown BootServices::DestroyingRoots(std::string name) {
    return [name = std::move(name)] {
        engine::World& world = engine::World::Instance();
        for (size_t index = 0; index < world.RootCount(); ++index) {
            engine::SceneObject& root = world.Root(index);
            if (root.GetName() == name) {
                world.Destroy(root);
            }
        }
    };
}

void BootServices::HandleBackKey(bool useSdkPass) const {
    if (m_backKey) {
        m_backKey(useSdkPass);
    }
}

void BootServices::RunFrameServices(const std::function<bool()>& gameRunning) const {
    for (const FrameService& service : m_frameServices) {
        if (!gameRunning()) {
            return;
        }
        service();
    }
}

void BootServices::RunRestartTeardown() const {
    // A snapshot: a teardown may register or remove others, which then count from the next restart.
    std::vector<Teardown> ordered = m_teardowns;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Teardown& a, const Teardown& b) { return a.stage < b.stage; });
    for (const Teardown& teardown : ordered) {
        try {
            teardown.run();
        } catch (...) {
            engine::Log::Write(
                engine::LogType::Exception,
                "[GameMain] restart teardown: " + engine::DescribeException(std::current_exception()));
        }
    }
}
