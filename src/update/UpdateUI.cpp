/*
 * Fills the update screen's labels, information line, bar and dialog through references set in the
 * scene. Each operation resolves its references first, through Required or LabelOf, whose
 * exception carries the scene path and the field name, and only then writes to the controls.
 * ShowDialog builds its button listeners with HideThen, which ties hiding the panel to the
 * caller's action.
 */
#include "update/UpdateUI.h"

#include <fmt/format.h>

#include "platform/core/Exception.h"
#include "platform/scene/ComponentRegistry.h"
#include "update/UpdateLanguage.h"

KEEL_COMPONENT(UpdateUI, progressBar, txtInfo, btnFix, btnFixText, dialog, dialogTitle, dialogContent,
               dialogBtn0, dialogBtn1);

namespace {

[[noreturn]] void FailMissing(const engine::Component& screen, std::string_view what) {
    throw engine::Exception(fmt::format("[UpdateUI] {}: {}", screen.GetSceneObject().Path(), what));
}

template <class T>
T& Required(const engine::Component& screen, const engine::Ref<T>& control, std::string_view field) {
    if (!control) {
        FailMissing(screen, fmt::format("{} is not set", field));
    }
    return *control;
}

engine::Text& LabelOf(const engine::Component& screen, const engine::Ref<engine::Button>& button,
                      std::string_view field) {
    engine::Text* label = Required(screen, button, field).Label();
    if (label == nullptr) {
        FailMissing(screen, fmt::format("{} has no label (a child \"text\" with a Text)", field));
    }
    return *label;
}

// The listener holds its own copy of the panel reference and the moved action, so it outlives the
// ShowDialog call that made it. Hiding comes first because the action may open the next dialog,
// which a later hide would close at once. An empty action just closes the panel.
engine::ClickEvent::Listener HideThen(const engine::Ref<engine::SceneObject>& panel,
                                      UpdateUI::DialogAction action) {
    return [panel, action = std::move(action)] {
        if (panel) {
            panel->SetActive(false);
        }
        if (action) {
            action();
        }
    };
}

}  // namespace

void UpdateUI::Init(const UpdateLanguage& lang) {
    engine::Text& fixLabel = Required(*this, btnFixText, "btnFixText");
    engine::Text& confirmLabel = LabelOf(*this, dialogBtn0, "dialogBtn0");
    engine::Text& cancelLabel = LabelOf(*this, dialogBtn1, "dialogBtn1");
    engine::Text& title = Required(*this, dialogTitle, "dialogTitle");
    fixLabel.text = lang.get_text("fixBtn");
    confirmLabel.text = lang.get_text("okBtn");
    cancelLabel.text = lang.get_text("cancelBtn");
    title.text = lang.get_text("tip");
}

void UpdateUI::SetInfo(std::string_view info) {
    Required(*this, txtInfo, "txtInfo").text = info;
}

void UpdateUI::SetProgress(float progress) {
    Required(*this, progressBar, "progressBar").SetValue(progress);
}

void UpdateUI::ShowDialog(std::string_view content, bool showCancel, DialogAction onConfirm,
                          DialogAction onCancel) {
    engine::SceneObject& panel = Required(*this, dialog, "dialog");
    engine::Text& text = Required(*this, dialogContent, "dialogContent");
    engine::Button& confirm = Required(*this, dialogBtn0, "dialogBtn0");
    engine::Button& cancel = Required(*this, dialogBtn1, "dialogBtn1");

    text.text = content;
    // Without this, a second ShowDialog would leave the earlier confirm action attached beside the
    // new one.
    confirm.onClick.RemoveAllListeners();
    confirm.onClick.AddListener(HideThen(dialog, std::move(onConfirm)));
    confirm.GetSceneObject().SetActive(true);
    if (showCancel) {
        cancel.onClick.RemoveAllListeners();
        cancel.onClick.AddListener(HideThen(dialog, std::move(onCancel)));
    }
    // Set in both cases, because an earlier dialog may have left the button in the other state.
    cancel.GetSceneObject().SetActive(showCancel);
    // Shown last, when the text and buttons already belong to this dialog.
    panel.SetActive(true);
}
