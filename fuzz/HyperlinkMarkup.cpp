// The link tags of a label's text, which comes from players (chat, names): whatever the bytes, the
// drawn text is well-formed UTF-8 and each link's vertex indices frame exactly its text, between
// the colour tags that were put around it, with no '<' in it that could open a tag.

#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/core/Utf8.h"
#include "ui/HyperlinkMarkup.h"

namespace {

// The byte offset of every code point of well-formed `text`, and the end.
std::vector<size_t> CodePointOffsets(std::string_view text) {
    std::vector<size_t> offsets;
    for (size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            offsets.push_back(at);
        }
    }
    offsets.push_back(text.size());
    return offsets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using keel::fuzz::Require;
    const HyperlinkMarkup::Output output = HyperlinkMarkup::Parse(keel::fuzz::Text(data, size));
    Require(engine::Utf8::Repair(output.text) == output.text, "the drawn text is not well-formed UTF-8");
    const std::vector<size_t> offsets = CodePointOffsets(output.text);
    const auto slice = [&](int64_t first, int64_t end) {
        return std::string_view(output.text).substr(offsets[first], offsets[end] - offsets[first]);
    };
    int64_t previousEnd = 0;
    for (const HyperlinkInfo& link : output.links) {
        Require(!link.name.empty() && link.name.find_first_of("> \t\n") == std::string::npos,
                "a link target that is empty or holds '>' or a blank");
        Require(
            link.startIndex % 4 == 0 && (link.endIndex + 1) % 4 == 0 && link.endIndex >= link.startIndex - 1,
            "link indices that are not whole quads");
        const int64_t first = link.startIndex / 4;
        const int64_t end = (link.endIndex + 1) / 4;
        Require(first >= previousEnd + 12 && end + 8 < static_cast<int64_t>(offsets.size()),
                "link indices outside the drawn text or out of order");
        Require(slice(first - 12, first) == "<color=blue>" && slice(end, end + 8) == "</color>",
                "link indices that do not frame the link's text");
        const std::string_view linkText = slice(first, end);
        for (size_t bracket = linkText.find('<'); bracket != std::string_view::npos;
             bracket = linkText.find('<', bracket + 1)) {
            Require(linkText.substr(bracket + 1, 3) == "\u2060",
                    "a '<' in a link's text that can open a tag");
        }
        previousEnd = end + 8;
    }
    return 0;
}
