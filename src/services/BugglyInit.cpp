#include "services/BugglyInit.h"

#include "platform/Application.h"
#include "platform/ComponentRegistry.h"
#include "platform/CrashReporter.h"
#include "platform/Log.h"
#include "platform/World.h"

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
