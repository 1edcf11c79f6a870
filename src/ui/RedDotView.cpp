/*
 * Ties a scene component to the red-dot tree: Register adds UpdateUI as a callback on the named
 * node, and the destructor takes back each one added. Clicks only write the node's value, so the
 * badge is redrawn through that callback and not by the click itself.
 */
#include "ui/RedDotView.h"

#include "boot/UDebug.h"
#include "platform/scene/ComponentRegistry.h"
#include "ui/RedDotController.h"
#include "ui/SaturateToInt32.h"

KEEL_COMPONENT(RedDotView, nodeName, graphic, zephtxtCount, registerOnAwake, unRegisterOnDestroy);

namespace {

RedDotCallback UpdateUICallback(RedDotView& view) {
    // Built anew on each call, yet equal for the same view, which lets the destructor remove what
    // Register added.
    return RedDotCallback::Bind<&RedDotView::UpdateUI>(view);
}

}  // namespace

RedDotView::~RedDotView() {
    for (const std::string& node : m_registeredNodes) {
        RedDotController::Instance().RemoveListener(node, UpdateUICallback(*this));
    }
}

void RedDotView::Register() {
    if (!nodeName.empty()) {
        // Keeps the name as it was at registration, since nodeName is public and may change before
        // the view is destroyed.
        m_registeredNodes.push_back(nodeName);
    }
    RedDotController::Instance().AddListener(nodeName, UpdateUICallback(*this));
}

void RedDotView::UpdateUI(int32_t value) {
    if (engine::SceneObject* dot = graphic.Get()) {
        dot->SetActive(value > 0);
    }
    if (engine::ZephText* label = zephtxtCount.Get()) {
        label->text = std::to_string(value);
    }
}

void RedDotView::OnPointerClick(engine::PointerEventData& data) {
    using Button = engine::PointerEventData::InputButton;
    if (data.button != Button::Left && data.button != Button::Right) {
        return;
    }
    RedDotController& controller = RedDotController::Instance();
    const int64_t step = data.button == Button::Left ? 1 : -1;
    // Widened to 64 bits before the step, so 2147483647 + 1 clamps back to 2147483647 instead of
    // overflowing.
    controller.SetNodeValue(nodeName, SaturateToInt32(int64_t{controller.GetNodeValue(nodeName)} + step));
}

void RedDotView::Awake() {
    UDebug::Log("RedDot");
    if (registerOnAwake) {
        Register();
    }
}
