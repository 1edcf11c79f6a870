#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Outcome.h"
#include "platform/text/FontChain.h"
#include "platform/text/GlyphAtlas.h"

namespace engine {

// The font chains that labels name in their `font` field, and the one glyph atlas they share.
// An empty or unknown name is the default chain, the machine's fonts (FontChain::SystemDefault),
// read when first asked for. Main thread only.
class FontRegistry {
public:
    static FontRegistry& Instance();

    // Adds or replaces the chain of a name (a font read from a bundle, for instance).
    void Register(std::string name, FontChain chain);
    // The chain of `name`, or the default one; a failure when the default is needed and the
    // machine's fonts cannot be read.
    Outcome<FontChain*> Find(std::string_view name);

    GlyphAtlas& Atlas() { return m_Atlas; }

private:
    std::map<std::string, FontChain, std::less<>> m_Chains;
    std::unique_ptr<FontChain> m_Default;
    std::string m_DefaultError;
    GlyphAtlas m_Atlas;
};

}  // namespace engine
