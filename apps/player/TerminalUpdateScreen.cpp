/*
 * Turns the state of the UpdateUI found in the world into terminal text. Draw builds the dialog's
 * and the bar's text from the UI objects and compares each with the text last drawn. Printing a
 * dialog ends the bar's line and forgets its text, which makes the DrawStatus that follows draw it
 * anew. PrintAbove shares m_lastStatus and m_statusOnLine with the drawing side, so both are read
 * and written under m_mutex.
 */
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
// Back to the line's start and erase it.
constexpr const char* kClearLine = "\r\033[K";

// A fraction of 0.5 gives 15 '#', 15 '.' and "50%". Clamping keeps filled within 0 to 30, so
// neither count is negative when cast to size_t.
std::string Bar(float fraction) {
    const int filled = static_cast<int>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * kBarWidth));
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kBarWidth - filled), '.') +
           "] " + std::to_string(static_cast<int>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * 100))) + "%";
}

// Empty for a missing or inactive button, so a one-button dialog shows one label; "[ ? ]" for an
// active button without a text.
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
    // The dialog first, so that the bar ends up below a dialog that has just appeared.
    DrawDialog(*ui);
    DrawStatus(*ui);
}

void TerminalUpdateScreen::DrawStatus(const UpdateUI& ui) {
    const std::string info = ui.txtInfo ? ui.txtInfo->PlainText() : std::string();
    const float progress = ui.progressBar ? ui.progressBar->NormalizedValue() : 0.0f;
    const std::string status = Bar(progress) + " " + info;
    // The UI is read before the lock, but the comparison needs it, since PrintAbove reads
    // m_lastStatus from other threads.
    const std::lock_guard lock(m_mutex);
    if (status == m_lastStatus) {
        return;
    }
    m_lastStatus = status;
    std::fprintf(m_terminal, "%s%s", kClearLine, status.c_str());
    std::fflush(m_terminal);
    m_statusOnLine = true;
}

void TerminalUpdateScreen::DrawDialog(const UpdateUI& ui) {
    const bool shown = ui.dialog && ui.dialog->ActiveInHierarchy();
    const std::string content = shown && ui.dialogContent ? ui.dialogContent->PlainText() : std::string();
    // A hidden dialog gives an empty string and a shown one at least the newline, so the two
    // always differ. Hiding resets m_lastDialog, and the same dialog is printed again when it
    // reappears.
    const std::string dialog = shown ? content + "\n" + ButtonLabel(ui.dialogBtn0) + " " + ButtonLabel(ui.dialogBtn1) : "";
    if (dialog == m_lastDialog) {
        return;
    }
    m_lastDialog = dialog;
    if (!shown) {
        return;
    }
    const std::string title = ui.dialogTitle ? ui.dialogTitle->PlainText() : std::string();
    const std::lock_guard lock(m_mutex);
    EndStatusLine();
    std::fprintf(m_terminal, "+-- %s\n| %s\n+--\n", title.c_str(), dialog.c_str());
    std::fflush(m_terminal);
}

void TerminalUpdateScreen::PrintAbove(std::string_view line) {
    const std::lock_guard lock(m_mutex);
    // The bar is cleared and flushed before the line is written, because the two streams may
    // buffer separately and would otherwise reach the terminal out of order.
    if (m_statusOnLine) {
        std::fputs(kClearLine, m_terminal);
        std::fflush(m_terminal);
    }
    std::fwrite(line.data(), 1, line.size(), m_lines);
    std::fflush(m_lines);
    // The line's newline left the cursor on an empty line, so the bar is redrawn without
    // kClearLine.
    if (m_statusOnLine) {
        std::fputs(m_lastStatus.c_str(), m_terminal);
        std::fflush(m_terminal);
    }
}

void TerminalUpdateScreen::Finish() {
    const std::lock_guard lock(m_mutex);
    EndStatusLine();
}

// Callers hold m_mutex already; it is not recursive, so it must not be locked again here.
void TerminalUpdateScreen::EndStatusLine() {
    if (m_statusOnLine) {
        std::fputc('\n', m_terminal);
        std::fflush(m_terminal);
        m_statusOnLine = false;
        // The next Draw shows the bar again, below what was printed.
        m_lastStatus.clear();
    }
}

}  // namespace keel::player
