// Labels lay out untrusted text (chat, player names, downloaded tables) with rich-text markup: any
// bytes must lay out within the markup's bounds and keep the mesh rule, four vertices per code
// point of the repaired text in text order, none for a line cut by truncation.

#include <memory>

#include "FuzzTarget.h"
#include "platform/core/Utf8.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using keel::fuzz::Require;
    static engine::FontRegistry& fonts = engine::FontRegistry::Instance();
    engine::Outcome<engine::FontChain*> chain = fonts.Find("");
    Require(chain.IsSuccess(), "the machine's fonts are missing");
    const std::string_view text = keel::fuzz::Text(data, size);
    engine::TextSettings settings;
    settings.fontSize = 12 + static_cast<int32_t>(size % 5);
    settings.alignment = static_cast<engine::TextAnchor>(size % 9);
    engine::TextLayout layout(*chain.GetValue(), fonts.Atlas());
    const engine::TextLayoutResult result = layout.Lay(text, settings, {0, 0, 120, 60});
    Require(result.characters.size() == engine::Utf8::CodePointCount(engine::Utf8::Repair(text)),
            "not one entry per code point");
    size_t quads = 0;
    for (const engine::TextCharacter& character : result.characters) {
        if (character.vertexIndex >= 0) {
            Require(character.vertexIndex == static_cast<int32_t>(4 * quads), "quads out of text order");
            ++quads;
        } else {
            Require(!character.isVisible && character.lineNumber >= result.lineCount,
                    "a character without a quad on a kept line");
        }
    }
    Require(result.vertices.size() == 4 * quads, "vertices without a character");
    return 0;
}
