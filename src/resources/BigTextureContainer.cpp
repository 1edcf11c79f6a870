/*
 * Init turns the m_Textures list into a map by name, and FindTexture answers from that map alone,
 * so a later change to m_Textures shows only after another Init.
 */
#include "resources/BigTextureContainer.h"

#include "platform/assets/AssetReference.h"
#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(BigTextureContainer, m_Textures);

void BigTextureContainer::Init() {
    m_Instance = this;
    m_TextureSlots.clear();
    for (const engine::Ref<engine::Texture2D>& texture : m_Textures) {
        if (texture && !texture->GetName().empty()) {
            m_TextureSlots[texture->GetName()] = texture;
        }
    }
}

engine::Texture2D* BigTextureContainer::FindTexture(std::string_view name) const {
    const auto slot = m_TextureSlots.find(name);
    return slot == m_TextureSlots.end() ? nullptr : slot->second.Get();
}
