#pragma once

#include <string>
#include <vector>

#include "platform/math/Rect.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "support/TestWorld.h"

namespace keel::test {

// A test world with a small screen and helpers that build canvases of graphics.
class UiTestScene {
public:
    UiTestScene(int32_t width = 400, int32_t height = 300);

    engine::World& world() { return m_world.world(); }
    // A root overlay canvas with a GraphicRaycaster.
    engine::Canvas& AddCanvas(const std::string& name, int32_t sortingOrder = 0);
    // A child of `parent` with a graphic of type T covering `area`: its corner and size in the
    // parent's rect, measured from the parent's bottom left.
    template <class T = engine::Graphic>
    T& Add(engine::SceneObject& parent, const std::string& name, const engine::Rect& area) {
        engine::SceneObject& object = Place(parent, name, area);
        return object.AddComponent<T>();
    }
    engine::SceneObject& Place(engine::SceneObject& parent, const std::string& name,
                               const engine::Rect& area);
    // One frame: the canvases are laid out and drawn.
    void Frame() { m_world.Frame(1.0 / 30.0); }

private:
    TestWorld m_world;
};

}  // namespace keel::test
