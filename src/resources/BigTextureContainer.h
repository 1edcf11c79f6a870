#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Texture2D.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

// Holds the large textures of the game once, so that screens bind them by name
// (BigTextureAdapter) instead of each template referencing them. The game calls Init; the
// registered container is observed weakly, so a destroyed container is simply absent (and so is
// one the logic restart dropped). Main thread only.
class BigTextureContainer final : public engine::Component {
public:
    std::vector<engine::Ref<engine::Texture2D>> m_Textures;

    // Registers this container and fills the slots from m_Textures, each under its own name; of
    // two with one name the later wins. Textures that are gone, or were made in code and so have
    // no name, are skipped.
    void Init();
    // The registered container; absent before any Init and once it was freed or dropped.
    static BigTextureContainer* GetBigTextureContainer() { return m_Instance.Get(); }
    // The texture under `name`; absent when there is none or it was freed.
    engine::Texture2D* FindTexture(std::string_view name) const;
    // Forgets the registered container (the logic restart: the new game registers its own).
    static void DropInstance() { m_Instance = nullptr; }

private:
    static inline engine::Ref<BigTextureContainer> m_Instance;
    std::map<std::string, engine::Ref<engine::Texture2D>, std::less<>> m_TextureSlots;
};
