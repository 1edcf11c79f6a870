#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/assets/Texture2D.h"
#include "platform/raster/Image.h"
#include "platform/scene/Ref.h"

namespace engine {

// The decoded pixels of the textures the canvases draw, decoded from their PNG bytes when first
// drawn and kept while the texture lives. A texture whose PNG does not decode is logged once as an
// error and is not drawn. Main thread only.
class TextureCache {
public:
    // Null when the texture's PNG does not decode.
    const Image* Pixels(const Texture2D& texture);
    // Forgets the pixels of textures that have been freed.
    void DropFreed();
    void Clear() { m_entries.clear(); }
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        Ref<Texture2D> texture;
        Image pixels;
        bool decoded = false;
    };
    std::unordered_map<int32_t, Entry> m_entries;
};

}  // namespace engine
