/*
 * Reading the drawn text or the links runs Refresh first, which parses `text` when it changed and
 * rebuilds the link boxes from a new layout. A click is turned into a point in the label's
 * rectangle, looked up among those boxes and passed on as a target through onHrefClick. Between
 * OnEnable and OnDisable the label also listens to that event itself for logging, through the
 * reference that Awake looks up.
 */
#include "ui/HyperlinkText.h"

#include <optional>
#include <utility>

#include "boot/UDebug.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/RectTransformUtility.h"
#include "ui/HyperlinkBoxes.h"
#include "ui/HyperlinkMarkup.h"

KEEL_DERIVED_COMPONENT(HyperlinkText, engine::Text);

const std::string& HyperlinkText::OutputText() {
    Refresh();
    return m_OutputText;
}

const std::vector<HyperlinkInfo>& HyperlinkText::HrefInfos() {
    Refresh();
    return m_HrefInfos;
}

void HyperlinkText::OnPointerClick(engine::PointerEventData& data) {
    const engine::RectTransform* rect = GetSceneObject().GetRectTransform();
    if (rect == nullptr) {
        return;
    }
    const std::optional<engine::Vector2> local =
        engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, data.position, data.pressEventCamera);
    if (!local) {
        return;
    }
    // HrefInfos() refreshes first, so the boxes match the current `text`. The target is held as
    // its own string, so a listener that changes `text` does not alter it during the call.
    if (const std::optional<std::string> target = HyperlinkBoxes::Find(HrefInfos(), *local)) {
        m_OnHrefClick.Invoke(*target);
    }
}

void HyperlinkText::OnHyperlinkTextInfo(const std::string& info) const {
    UDebug::Log("超链接信息：" + info);
}

void HyperlinkText::Awake() {
    Text::Awake();
    mHyperlinkText = GetSceneObject().GetComponent<HyperlinkText>();
}

void HyperlinkText::OnEnable() {
    Text::OnEnable();
    if (HyperlinkText* label = mHyperlinkText.Get()) {
        m_infoSubscription =
            label->onHrefClick().Add([this](const std::string& info) { OnHyperlinkTextInfo(info); });
    }
}

void HyperlinkText::OnDisable() {
    Text::OnDisable();
    if (HyperlinkText* label = mHyperlinkText.Get()) {
        // The stored handle becomes 0 as it is handed over, so a later OnDisable does not pass the
        // same one again.
        label->onHrefClick().Remove(std::exchange(m_infoSubscription, 0));
    }
}

void HyperlinkText::Refresh() {
    // m_parsed makes the first call parse even when `text` is empty and so equals the initial
    // m_parsedText.
    if (!m_parsed || text != m_parsedText) {
        HyperlinkMarkup::Output output = HyperlinkMarkup::Parse(text);
        m_OutputText = std::move(output.text);
        m_HrefInfos = std::move(output.links);
        m_parsedText = text;
        m_parsed = true;
    }
    // The plain label lays out the drawn text in place of its own, which is put back after.
    std::string ownText = std::exchange(text, m_OutputText);
    const std::vector<CharacterQuad> quads = HyperlinkBoxes::QuadsOf(Layout());
    text = std::move(ownText);
    // Runs even when the text was not parsed again, because a changed rectangle or text field can
    // move the quads.
    HyperlinkBoxes::Build(m_HrefInfos, quads);
}
