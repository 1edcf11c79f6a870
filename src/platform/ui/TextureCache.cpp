/*
 * Decodes a texture's PNG on first request and answers later ones from a map keyed by instance ID.
 * A returned pointer refers into the map, so it lasts only until that entry is replaced, dropped
 * or cleared.
 */
#include "platform/ui/TextureCache.h"

#include <string>

#include "platform/core/Log.h"
#include "platform/raster/Png.h"

namespace engine {

const Image* TextureCache::Pixels(const Texture2D& texture) {
    auto found = m_entries.find(texture.GetInstanceID());
    // A matching ID is not enough: an entry whose texture is gone or is another object is decoded
    // afresh.
    if (found == m_entries.end() || found->second.texture.Get() != &texture) {
        Entry entry{const_cast<Texture2D*>(&texture), Image(), false};
        Outcome<Image> decoded =
            DecodePng(texture.PngData(), "texture " + std::to_string(texture.GetInstanceID()));
        if (decoded.IsSuccess()) {
            entry.pixels = std::move(decoded).TakeValue();
            entry.decoded = true;
        } else {
            Log::Error(decoded.GetError());
        }
        // Failures are stored too, so a bad PNG is not decoded and logged again on every request.
        found = m_entries.insert_or_assign(texture.GetInstanceID(), std::move(entry)).first;
    }
    return found->second.decoded ? &found->second.pixels : nullptr;
}

void TextureCache::DropFreed() {
    std::erase_if(m_entries, [](const auto& entry) { return !entry.second.texture; });
}

}  // namespace engine
