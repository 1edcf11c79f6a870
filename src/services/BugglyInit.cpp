#include "services/BugglyInit.h"

#include "platform/core/Log.h"
#include "platform/host/Application.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"
#include "platform/sdk/CrashReporter.h"

KEEL_COMPONENT(BugglyInit, m_AndroidId);

void BugglyInit::Start() {
    engine::CrashReporter& reporter = engine::CrashReporter::Instance();
    reporter.SetDebugMode(false);
    try {
        reporter.Initialise(m_AndroidId, GetWorld().GetApplication().PersistentDataPath());
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("[BugglyInit] crash reporting is off: ") + error.what());
        return;
    }
    reporter.EnableHandler();
}
