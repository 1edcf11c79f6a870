#pragma once

#include <functional>

#include "platform/scene/Component.h"

namespace KSN {

// Reports a screen left untouched: once m_CheckTotalTime seconds of game time pass without a touch,
// OnLongTimeNoClickScreenCall is called, and again every m_CheckTotalTime while the screen stays
// untouched. Any touch on the screen starts the count again; the mouse does not. The count stands
// still while m_StartCheck is clear or the game's time scale is 0. Main thread only.
class UIScreenClickListener : public engine::Component {
public:
    std::function<void()> OnLongTimeNoClickScreenCall;
    float m_CheckTotalTime = 120.0f;
    bool m_StartCheck = true;

protected:
    void Update() override;

private:
    float m_TimePast = 0.0f;
};

}  // namespace KSN
