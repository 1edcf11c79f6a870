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
    // One texture of the container under its name (scene documents do not carry asset names yet,
    // so each entry names its texture).
    struct NamedTexture {
        std::string name;
        engine::Ref<engine::Texture2D> texture;
    };

    std::vector<NamedTexture> m_Textures;

    // Registers this container and fills the slots from m_Textures; of two entries with one name
    // the later wins. Entries whose texture is gone are skipped.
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
