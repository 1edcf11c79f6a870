#include "ui/HyperlinkBoxes.h"

#include <algorithm>
#include <cstdint>

#include <glm/common.hpp>

namespace {

constexpr int64_t kVerticesPerCharacter = 4;

void BuildBoxes(HyperlinkInfo& link, std::span<const CharacterQuad> characters) {
    link.boxes.clear();
    const int64_t vertexCount = static_cast<int64_t>(characters.size()) * kVerticesPerCharacter;
    if (link.endIndex < link.startIndex || link.startIndex < 0 || link.startIndex >= vertexCount) {
        return;
    }
    const int64_t first = link.startIndex / kVerticesPerCharacter;
    const int64_t last = std::min<int64_t>(link.endIndex / kVerticesPerCharacter, characters.size() - 1);
    std::optional<engine::Rect> box;
    int32_t boxLine = 0;
    for (int64_t index = first; index <= last; ++index) {
        const CharacterQuad& character = characters[static_cast<size_t>(index)];
        if (!character.HasArea()) {
            continue;
        }
        if (box && character.line == boxLine) {
            box = engine::Rect::MinMax(glm::min(box->Min(), character.min),
                                       glm::max(box->Max(), character.max));
            continue;
        }
        if (box) {
            link.boxes.push_back(*box);
        }
        box = engine::Rect::MinMax(character.min, character.max);
        boxLine = character.line;
    }
    if (box) {
        link.boxes.push_back(*box);
    }
}

}  // namespace

void HyperlinkBoxes::Build(std::vector<HyperlinkInfo>& links, std::span<const CharacterQuad> characters) {
    for (HyperlinkInfo& link : links) {
        BuildBoxes(link, characters);
    }
}

std::vector<CharacterQuad> HyperlinkBoxes::QuadsOf(const engine::TextLayoutResult& layout) {
    const size_t quadCount = std::min(layout.vertices.size() / static_cast<size_t>(kVerticesPerCharacter),
                                      layout.characters.size());
    std::vector<CharacterQuad> quads;
    quads.reserve(quadCount);
    for (size_t index = 0; index < quadCount; ++index) {
        const engine::TextCharacter& character = layout.characters[index];
        // An italic quad is sheared, so its corners are not two opposite ones.
        const engine::Vector2 low = glm::min(glm::min(character.bottomLeft, character.topLeft),
                                             glm::min(character.topRight, character.bottomRight));
        const engine::Vector2 high = glm::max(glm::max(character.bottomLeft, character.topLeft),
                                              glm::max(character.topRight, character.bottomRight));
        quads.push_back({low, high, character.lineNumber});
    }
    return quads;
}

std::optional<std::string> HyperlinkBoxes::Find(const std::vector<HyperlinkInfo>& links,
                                                engine::Vector2 localPoint) {
    for (const HyperlinkInfo& link : links) {
        for (const engine::Rect& box : link.boxes) {
            if (box.Contains(localPoint)) {
                return link.name;
            }
        }
    }
    return std::nullopt;
}
