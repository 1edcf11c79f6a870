#pragma once

#include <cstdint>
#include <functional>

#include "platform/scene/Component.h"

namespace KSN {

// Runs for m_TotalTime seconds (0 or less: without end), calling m_FrameCall every running frame,
// m_IntervalCall each time m_Interval has passed (the excess is dropped, not carried over) and
// m_FinishCall once at the end.
class UIUpdater : public engine::Component {
public:
    bool m_IsFinish = false;
    int64_t m_Id = 0;
    float m_TotalUseTime = 0.0f;
    float m_Interval = 1.0f;
    float m_TotalTime = 1.0f;
    float m_DeltTime = 0.0f;
    std::function<void()> m_FrameCall;
    std::function<void()> m_IntervalCall;
    std::function<void()> m_FinishCall;

    // Restarts after finishing; the interval time is kept.
    void StartUpdater();

protected:
    void Update() override;
};

}  // namespace KSN
