/*
 * Walks the binders once in Awake and gives each usable graphic the texture that the registered
 * container finds under its name. The container is looked up once for the whole list, so all
 * binders are served from the same one.
 */
#include "resources/BigTextureAdapter.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Record.h"
#include "resources/BigTextureContainer.h"

KEEL_RECORD(ImageNameBinder, m_Graphic, m_TextureName);
KEEL_COMPONENT(BigTextureAdapter, m_Binders);

void BigTextureAdapter::Awake() {
    const BigTextureContainer* container = BigTextureContainer::GetBigTextureContainer();
    if (container == nullptr) {
        return;
    }
    for (const ImageNameBinder& binder : m_Binders) {
        engine::RawImage* graphic = binder.m_Graphic.Get();
        if (graphic == nullptr || binder.m_TextureName.empty()) {
            continue;
        }
        if (engine::Texture2D* texture = container->FindTexture(binder.m_TextureName)) {
            graphic->SetTexture(texture);
        }
    }
}
