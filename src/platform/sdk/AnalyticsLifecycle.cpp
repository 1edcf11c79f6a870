/*
 * Turns the quit callback into TrackAppEnd and does nothing once the client is gone.
 */
#include "platform/sdk/AnalyticsLifecycle.h"

#include "platform/sdk/AnalyticsClient.h"

namespace engine {

void AnalyticsLifecycle::OnApplicationQuit() {
    if (const std::shared_ptr<AnalyticsClient> client = m_Client.lock()) {
        client->TrackAppEnd();
    }
}

}  // namespace engine
