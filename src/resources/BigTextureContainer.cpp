#include "resources/BigTextureContainer.h"

#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(BigTextureContainer);

void BigTextureContainer::Init() {
    m_Instance = this;
    m_TextureSlots.clear();
    for (const NamedTexture& entry : m_Textures) {
        if (entry.texture) {
            m_TextureSlots[entry.name] = entry.texture;
        }
    }
}

engine::Texture2D* BigTextureContainer::FindTexture(std::string_view name) const {
    const auto slot = m_TextureSlots.find(name);
    return slot == m_TextureSlots.end() ? nullptr : slot->second.Get();
}
