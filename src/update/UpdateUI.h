#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

class UpdateLanguage;

// The update screen: the information line, the progress bar, the fix button and a modal dialog
// with a confirm and a cancel button. Every control is a reference set in the scene; the update
// driver initialises the screen with its string table and drives it. Main thread only.
//
// An operation whose control is missing from the scene (or a button without its "text" label)
// throws engine::Exception naming the field, before it changes anything.
class UpdateUI final : public engine::Component {
public:
    using DialogAction = std::function<void()>;

    engine::Ref<engine::Slider> progressBar;
    engine::Ref<engine::Text> txtInfo;
    // Visibility and action come from the scene; this screen only sets its label.
    engine::Ref<engine::Button> btnFix;
    engine::Ref<engine::Text> btnFixText;
    // The dialog panel, hidden in the scene until the first ShowDialog.
    engine::Ref<engine::SceneObject> dialog;
    engine::Ref<engine::Text> dialogTitle;
    // Rich text: error dialogs put "<size=16>" around the message and the stack trace.
    engine::Ref<engine::Text> dialogContent;
    // Confirm and cancel; each one's label is the Text of its child named "text".
    engine::Ref<engine::Button> dialogBtn0;
    engine::Ref<engine::Button> dialogBtn1;

    // The fixed labels from `lang`: fix button "fixBtn", confirm "okBtn", cancel "cancelBtn", dialog
    // title "tip". The title stays as set.
    void Init(const UpdateLanguage& lang);
    void SetInfo(std::string_view info);
    // The bar's value; values beyond its range show as its ends.
    void SetProgress(float progress);

    // Shows the dialog with `content`. Pressing confirm (or, when `showCancel`, cancel) first hides
    // the panel and then calls onConfirm (onCancel) when it is set; the callback runs inside the
    // button's Press and may show the next dialog. Without `showCancel` the cancel button is hidden.
    // A second call while the dialog is open replaces the text and the callbacks: only the newest
    // remain.
    void ShowDialog(std::string_view content, bool showCancel, DialogAction onConfirm = nullptr,
                    DialogAction onCancel = nullptr);
};
