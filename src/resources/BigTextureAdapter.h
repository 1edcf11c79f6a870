#pragma once

#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/RawImage.h"

// One image element of a screen and the name of the container texture it shows.
struct ImageNameBinder {
    engine::Ref<engine::RawImage> m_Graphic;
    std::string m_TextureName;
};

// Binds a screen's image elements to the large textures of the registered BigTextureContainer by
// name, once, when it is created (Awake: a template's fields are in place by then). With no
// container registered it does nothing, also if one registers later. A binder without an element
// or with an empty name is skipped; a name the container does not hold leaves the element as it
// was. Main thread only.
class BigTextureAdapter final : public engine::Component {
public:
    std::vector<ImageNameBinder> m_Binders;

protected:
    void Awake() override;
};
