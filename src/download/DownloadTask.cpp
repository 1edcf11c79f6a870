#include "download/DownloadTask.h"

#include <string>
#include <utility>

#include "platform/core/Log.h"
#include "platform/scene/Component.h"
#include "platform/scene/World.h"

void DownloadTask::Start() {
    if (m_Started) {
        return;
    }
    m_Started = true;
    engine::Log::Info(StartMessage());
    m_Routine = m_Host.StartRoutine(Download());
}

void DownloadTask::Stop() {
    m_Started = false;
    if (m_Routine) {
        m_Host.StopRoutine(std::exchange(m_Routine, {}));
    }
}

double DownloadTask::RealTime() const {
    return m_Host.GetWorld().GetTime().realtimeSinceStartup();
}
