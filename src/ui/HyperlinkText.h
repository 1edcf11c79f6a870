#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boot/MulticastEvent.h"
#include "platform/scene/Ref.h"
#include "platform/ui/PointerHandlers.h"
#include "platform/ui/Text.h"
#include "ui/HyperlinkInfo.h"

// A label whose text may hold link tags, <a href=TARGET>TEXT</a>. It is drawn with each link in
// blue and without its tags (HyperlinkMarkup); the links' boxes come from the layout of that drawn
// text (HyperlinkBoxes), and a click inside one raises onHrefClick with the link's target, once.
// `text` keeps the tags. The drawn text and the boxes follow `text`, the other fields and the
// rectangle whenever they are read, so writing `text` directly is enough. While enabled, the
// label's own clicks are also logged ("超链接信息：" and the target). Main thread only.
class HyperlinkText : public engine::Text, public engine::IPointerClickHandler {
public:
    using HrefClickEvent = MulticastEvent<std::string>;

    HrefClickEvent& onHrefClick() { return m_OnHrefClick; }
    // The label's own text, tags included.
    const std::string& GetHyperlinkInfo() const { return text; }

    // The text as drawn, and its links in text order with their boxes in the label's local space.
    const std::string& OutputText();
    const std::vector<HyperlinkInfo>& HrefInfos();

    // The click's screen position in the label's rect (through its RectTransform; a label without
    // one takes no clicks), then the first link with a box there.
    void OnPointerClick(engine::PointerEventData& data) override;
    void OnHyperlinkTextInfo(const std::string& info) const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Refresh();

    std::string m_OutputText;
    std::vector<HyperlinkInfo> m_HrefInfos;
    HrefClickEvent m_OnHrefClick;
    engine::Ref<HyperlinkText> mHyperlinkText;
    uint64_t m_infoSubscription = 0;
    std::string m_parsedText;
    bool m_parsed = false;
};
