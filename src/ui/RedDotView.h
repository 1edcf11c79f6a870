#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/PointerHandlers.h"
#include "platform/ui/ZephText.h"

// The badge of one red-dot node on a screen: `graphic` (the dot) is shown while the node's value
// is above 0, and `zephtxtCount`, when set, shows the value in decimal; either may be absent.
// A left click raises the node's value by one and a right click lowers it, saturating at the ends
// of the 32-bit range. Each registration adds this view to the controller's single instance once;
// when the view is destroyed every registration it made is removed from the node it was made on,
// so the controller never calls a freed view. Main thread only.
class RedDotView : public engine::Component, public engine::IPointerClickHandler {
public:
    std::string nodeName;
    engine::Ref<engine::SceneObject> graphic;
    engine::Ref<engine::ZephText> zephtxtCount;
    bool registerOnAwake = false;
    // Kept for the scene documents; the view always unregisters when destroyed.
    bool unRegisterOnDestroy = true;

    ~RedDotView() override;

    void Register();
    void UpdateUI(int32_t value);
    // Buttons other than left and right do nothing.
    void OnPointerClick(engine::PointerEventData& data) override;

protected:
    void Awake() override;

private:
    std::vector<std::string> m_registeredNodes;
};
