#pragma once

#include <memory>

#include "platform/scene/Component.h"

namespace engine {

class AnalyticsClient;

// Tells an analytics client that the application ends, which the world announces to every
// component with OnApplicationQuit when it shuts down. AnalyticsClient::EnableAutoTrack puts it on
// a root object of its own that is kept across scene changes. Main thread only.
class AnalyticsLifecycle : public Component {
public:
    explicit AnalyticsLifecycle(std::weak_ptr<AnalyticsClient> client) : m_Client(std::move(client)) {}

protected:
    void OnApplicationQuit() override;

private:
    std::weak_ptr<AnalyticsClient> m_Client;
};

}  // namespace engine
