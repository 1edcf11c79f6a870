#pragma once

#include <string>

#include "platform/scene/Routine.h"
#include "platform/scene/RoutineScheduler.h"

namespace engine {
class Component;
}

// One queued background download, a sub-package or a single bundle, as the manager sees it:
// waiting (neither flag), running (Started) or finished (both; Finished is never reset).
//
// The task's download runs as a step routine on the host component (the manager), so it stops
// when the host's object is destroyed or deactivated. The host must outlive the task. Main thread
// only; the routine may call Stop on its own task, which ends the routine at its next wait.
class DownloadTask {
public:
    explicit DownloadTask(engine::Component& host) : m_Host(host) {}
    virtual ~DownloadTask() = default;
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    bool Started() const { return m_Started; }
    bool Finished() const { return m_Finished; }

    // Does nothing to a started task. Otherwise logs the start and runs the download routine at
    // once up to its first wait.
    virtual void Start();
    // Back to waiting: stops the routine if one runs. A finished task stays finished.
    virtual void Stop();

protected:
    engine::Component& Host() const { return m_Host; }
    // The engine's real-time clock, in seconds, for the durations in the log.
    double RealTime() const;
    // The last act of a successful download.
    void MarkFinished() { m_Finished = true; }

private:
    virtual std::string StartMessage() const = 0;
    virtual engine::Routine Download() = 0;

    engine::Component& m_Host;
    engine::RoutineHandle m_Routine;
    bool m_Started = false;
    bool m_Finished = false;
};
