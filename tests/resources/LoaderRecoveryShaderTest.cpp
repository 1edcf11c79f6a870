#include <gtest/gtest.h>

#include "platform/assets/Material.h"
#include "platform/assets/Renderer.h"
#include "platform/assets/Shader.h"
#include "platform/scene/World.h"
#include "resources/AssetbundleLoader.h"
#include "support/TestWorld.h"

namespace {

using engine::Material;
using engine::Ref;
using engine::Renderer;
using engine::Shader;

// Materials made before their shader was registered are bound once RecoveryShader walks their
// renderers, inactive descendants included; a material whose shader nobody registered stays
// unbound, and absent materials and objects are passed over.
TEST(LoaderRecoveryShaderTest, BindsTheMaterialsOfEveryRendererBelowTheObject) {
    keel::test::TestWorld world;
    Material early("recovery.Early");
    Material unknown("recovery.Unknown");
    Material elsewhere("recovery.Early");
    engine::SceneObject& root = world->CreateObject("Window");
    root.AddComponent<Renderer>().sharedMaterials = {Ref<Material>(&early), Ref<Material>(nullptr)};
    engine::SceneObject& hidden = world->CreateObject("Hidden");
    hidden.SetParent(&root);
    hidden.SetActive(false);
    hidden.AddComponent<Renderer>().sharedMaterials = {Ref<Material>(&unknown)};
    world->CreateObject("Other").AddComponent<Renderer>().sharedMaterials = {Ref<Material>(&elsewhere)};
    ASSERT_EQ(early.GetShader(), nullptr);

    Shader& shader = Shader::Register("recovery.Early");
    AssetbundleLoader::RecoveryShader(&root);
    AssetbundleLoader::RecoveryShader(nullptr);

    EXPECT_EQ(early.GetShader(), &shader);
    EXPECT_EQ(unknown.GetShader(), nullptr);
    EXPECT_EQ(unknown.ShaderName(), "recovery.Unknown");
    EXPECT_EQ(elsewhere.GetShader(), nullptr) << "an object outside the walked one";
}

}  // namespace
