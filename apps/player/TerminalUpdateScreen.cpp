#include "apps/player/TerminalUpdateScreen.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "update/UpdateUI.h"

namespace keel::player {

namespace {

constexpr int kBarWidth = 30;

std::string Bar(float fraction) {
    const int filled = static_cast<int>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * kBarWidth));
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kBarWidth - filled), '.') +
           "] " + std::to_string(static_cast<int>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * 100))) + "%";
}

std::string ButtonLabel(const engine::Ref<engine::Button>& button) {
    if (!button || !button->GetSceneObject().ActiveSelf()) {
        return {};
    }
    const engine::Text* label = button->Label();
    return "[ " + (label != nullptr ? label->PlainText() : std::string("?")) + " ]";
}

}  // namespace

void TerminalUpdateScreen::Draw(const engine::World& world) {
    const UpdateUI* ui = world.FindObjectOfType<UpdateUI>();
    if (ui == nullptr) {
        return;
    }
    DrawStatus(*ui);
    DrawDialog(*ui);
}

void TerminalUpdateScreen::DrawStatus(const UpdateUI& ui) {
    const std::string info = ui.txtInfo ? ui.txtInfo->PlainText() : std::string();
    const float progress = ui.progressBar ? ui.progressBar->NormalizedValue() : 0.0f;
    const std::string status = Bar(progress) + " " + info;
    if (status == m_lastStatus) {
        return;
    }
    m_lastStatus = status;
    std::fprintf(m_terminal, "\r\033[K%s", status.c_str());
    std::fflush(m_terminal);
    m_statusOnLine = true;
}

void TerminalUpdateScreen::DrawDialog(const UpdateUI& ui) {
    const bool shown = ui.dialog && ui.dialog->ActiveInHierarchy();
    const std::string content = shown && ui.dialogContent ? ui.dialogContent->PlainText() : std::string();
    const std::string dialog = shown ? content + "\n" + ButtonLabel(ui.dialogBtn0) + " " + ButtonLabel(ui.dialogBtn1) : "";
    if (dialog == m_lastDialog) {
        return;
    }
    m_lastDialog = dialog;
    if (!shown) {
        return;
    }
    Finish();
    const std::string title = ui.dialogTitle ? ui.dialogTitle->PlainText() : std::string();
    std::fprintf(m_terminal, "+-- %s\n| %s\n+--\n", title.c_str(), dialog.c_str());
    std::fflush(m_terminal);
}

void TerminalUpdateScreen::Finish() {
    if (m_statusOnLine) {
        std::fputc('\n', m_terminal);
        std::fflush(m_terminal);
        m_statusOnLine = false;
    }
}

}  // namespace keel::player
