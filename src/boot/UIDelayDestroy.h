#pragma once

#include <functional>

#include "platform/scene/Component.h"

// Calls m_ClosedCall once m_DelayTime seconds have passed since closing began, and on every later
// frame until the view is opened again (the callback normally closes the view).
class UIDelayDestroy : public engine::Component {
public:
    float m_DelayTime = 2.0f;
    float m_PastTime = 0.0f;
    bool m_StartClosing = false;
    std::function<void()> m_ClosedCall;

    void OpenUI();
    // Does not reset the elapsed time: closing again right away calls back on the next frame.
    void CloseUI();

protected:
    void Start() override;
    void Update() override;
};
