#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/HyperlinkInfo.h"

// Turns a label's text with link tags, <a href=TARGET>TEXT</a>, into the text the label draws:
// each tag becomes <color=blue>TEXT</color>, and each link is listed with the vertex indices of
// its text. The text is made well-formed UTF-8 first (Utf8::Repair) and indices count code points
// of that text, one quad of four vertices each, the inserted colour tags included.
//
// The tag is found by RE2 in linear time, whatever the text: a target is one or more characters
// that are neither '>' nor white space, Unicode spaces (U+00A0, U+3000) included, and the link
// text is the shortest run up to the next "</a>", line breaks included. Link texts come from
// players (chat, names), so a '<' in one is followed by U+2060 WORD JOINER, an invisible
// character that keeps it from opening a tag of the label; the indices count it. Any thread.
class HyperlinkMarkup {
public:
    struct Output {
        std::string text;
        std::vector<HyperlinkInfo> links;  // in text order, without boxes
    };

    static Output Parse(std::string_view text);
};
