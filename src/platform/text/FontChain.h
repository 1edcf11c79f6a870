#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Outcome.h"
#include "platform/text/FontFace.h"

namespace engine {

// Where a code point's glyph comes from: the face's place in the chain and its glyph there.
struct ResolvedGlyph {
    int32_t faceIndex = 0;
    uint32_t glyphIndex = 0;
};

// The faces a text is drawn with, in order of preference: the primary face, then fallbacks (a CJK
// face for the ideographs the primary lacks). A code point takes the first face that has it; one
// that none has is drawn as the primary face's missing-glyph box. Measures of lines come from the
// primary face. Shares its faces; one thread at a time.
class FontChain {
public:
    // Throws engine::Exception for an empty list or a null face.
    explicit FontChain(std::vector<std::shared_ptr<FontFace>> faces);

    // The faces shipped with the machine's fonts packages: DejaVu Sans, then WenQuanYi Micro Hei.
    static Outcome<FontChain> SystemDefault();

    ResolvedGlyph Resolve(char32_t codePoint) const;
    FontFace& Face(int32_t faceIndex) const { return *m_Faces.at(static_cast<size_t>(faceIndex)); }
    FontFace& Primary() const { return *m_Faces.front(); }
    int32_t FaceCount() const { return static_cast<int32_t>(m_Faces.size()); }

private:
    std::vector<std::shared_ptr<FontFace>> m_Faces;
};

}  // namespace engine
