/*
 * Turns a code point into a face and a glyph by asking the faces in order. SystemDefault builds a
 * two-face chain from fixed paths, and the constructor's checks let Resolve and Primary use the
 * faces without testing for null.
 */
#include "platform/text/FontChain.h"

#include <algorithm>

#include "platform/core/Exception.h"

namespace engine {

namespace {

constexpr const char* kLatinFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kCjkFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

}  // namespace

FontChain::FontChain(std::vector<std::shared_ptr<FontFace>> faces) : m_Faces(std::move(faces)) {
    if (m_Faces.empty() || std::ranges::any_of(m_Faces, [](const auto& face) { return face == nullptr; })) {
        throw Exception("a font chain needs at least one face and no empty ones");
    }
}

Outcome<FontChain> FontChain::SystemDefault() {
    Outcome<std::shared_ptr<FontFace>> latin = FontFace::FromFile(kLatinFontPath);
    if (!latin.IsSuccess()) {
        return Failure{latin.GetError()};
    }
    Outcome<std::shared_ptr<FontFace>> cjk = FontFace::FromFile(kCjkFontPath);
    if (!cjk.IsSuccess()) {
        return Failure{cjk.GetError()};
    }
    return FontChain({std::move(latin).TakeValue(), std::move(cjk).TakeValue()});
}

// Glyph 0 is a face's answer for a code point it lacks, so the loop moves on: answers of 0 and
// then 57 give {1, 57}.
ResolvedGlyph FontChain::Resolve(char32_t codePoint) const {
    for (size_t face = 0; face < m_Faces.size(); ++face) {
        if (const uint32_t glyph = m_Faces[face]->GlyphIndex(codePoint)) {
            return {static_cast<int32_t>(face), glyph};
        }
    }
    return {0, 0};
}

}  // namespace engine
