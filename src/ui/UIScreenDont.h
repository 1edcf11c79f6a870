#pragma once

#include <cstdint>

#include "platform/host/ScreenPoint.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"

// Swallows a tap that follows another too quickly: after a tap (mouse button 0, which is also the
// first finger, released less than m_DragRange pixels from where it went down) the mask object is
// shown from the end of that frame and hidden in the m_FrameConfig-th frame after it; taps in
// between start nothing. Without a mask the cycle still runs and nothing is shown. Main thread only.
class UIScreenDont : public engine::Component {
public:
    float m_DelayTime = 0.2f;
    float m_DragRange = 0.1f;
    engine::Ref<engine::SceneObject> m_Mask;

protected:
    void Start() override;
    void Update() override;

private:
    engine::Routine MaskCycle();
    void SetMaskShown(bool shown) const;
    void EndCycle();

    bool m_IsActive = false;
    engine::ScreenPoint m_MouseDownPosition;
    int32_t m_FrameConfig = 10;
    int32_t m_ActiveFrame = 0;
};
