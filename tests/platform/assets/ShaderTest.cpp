/*
 * Checks how materials and shaders find each other by name, and how renderers refer to materials
 * in scene documents. Shaders are registered through static calls, so a registration made in one
 * test is still there for later ones in the same process; the names start with "Test/" for that
 * reason among the tests here. The first test follows a material from a missing shader through
 * late binding to a run over pixels, the second reads a renderer from a document and writes it
 * back.
 */
#include "platform/assets/Shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleScope.h"
#include "platform/assets/Material.h"
#include "platform/assets/Renderer.h"
#include "platform/core/Exception.h"
#include "platform/scene/SceneDocument.h"
#include "publisher/AssetBundleWriter.h"
#include "support/ExpectSuccess.h"
#include "support/TestWorld.h"

namespace engine {
namespace {

// Halves the red channel by the material's "_Scale".
void ScaleRed(const Material& material, std::span<std::uint8_t> rgba, std::int32_t, std::int32_t) {
    // Pixels are four bytes each with red first, so steps of four touch red alone. The cast cuts
    // off the fraction: 200 * 0.5 gives 100, and 101 * 0.5 would give 50.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = static_cast<std::uint8_t>(rgba[i] * material.GetFloat("_Scale"));
    }
}

TEST(ShaderTest, MaterialsBindTheRegisteredShaderOfTheirNameAndKeepTheNameOfAnUnknownOne) {
    // Kept as references because the checks below compare addresses: binding must yield the
    // registered object itself. A shader registered without a kernel can be found and bound but
    // reports itself as unsupported.
    Shader& red = Shader::Register("Test/ScaleRed", ScaleRed);
    Shader& described = Shader::Register("Test/NoKernel");
    EXPECT_EQ(Shader::Find("Test/ScaleRed"), &red);
    EXPECT_EQ(Shader::Find("Test/Unknown"), nullptr);
    EXPECT_TRUE(red.IsSupported());
    EXPECT_FALSE(described.IsSupported());

    struct Case {
        const char* shader;
        const Shader* bound;
    };
    // The third row has no registered shader: the material must still be made, with a null shader
    // and its name intact, so that a later lookup by that name is possible.
    for (const Case& c : std::vector<Case>{{"Test/ScaleRed", &red}, {"Test/NoKernel", &described}, {"Test/Unknown", nullptr}}) {
        const Material made(c.shader);
        EXPECT_EQ(made.GetShader(), c.bound) << c.shader;
        EXPECT_EQ(made.ShaderName(), c.shader);
    }

    auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(
        AssetBundleWriter().AddMaterial("late", {"Test/Later", {{"_Scale", 0.5f}}, {}}).ToBytes()));
    const Ref<Material> late = bundle->LoadAsset<Material>("late");
    EXPECT_EQ(late->GetShader(), nullptr) << "loaded before its shader was registered";
    Shader& later = Shader::Register("Test/Later", ScaleRed);
    // Registration alone is not relied on to bind the material; it is bound by hand through the
    // name it kept. Find returns null for an unknown name, so the dereference needs the
    // registration above to come first.
    late->SetShader(*Shader::Find(late->ShaderName()));
    EXPECT_EQ(late->GetShader(), &later);
    // Two pixels of four bytes, matching the size 2 x 1 passed to Apply. A size of 3 x 1 would
    // need 12 bytes, so Apply must throw on these 8; it must also throw for a shader without a
    // kernel.
    std::vector<std::uint8_t> pixels{200, 1, 2, 3, 100, 4, 5, 6};
    late->GetShader()->Apply(*late, pixels, 2, 1);
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{100, 1, 2, 3, 50, 4, 5, 6}));
    EXPECT_THROW(late->GetShader()->Apply(*late, pixels, 3, 1), Exception);
    EXPECT_THROW(described.Apply(*late, pixels, 2, 1), Exception);

    // Name and shader move together in both directions: setting a shader takes over its name, and
    // setting a name that is not registered drops the shader bound before.
    late->SetShader(red);
    EXPECT_EQ(late->ShaderName(), "Test/ScaleRed");
    late->SetShaderName("Test/Unknown");
    EXPECT_EQ(late->GetShader(), nullptr);

    // A second registration replaces the kernel of the same shader object.
    EXPECT_EQ(&Shader::Register("Test/NoKernel", ScaleRed), &described);
    EXPECT_TRUE(described.IsSupported());
}

TEST(ShaderTest, RendererDocumentsReferToSharedMaterialsOfTheBundle) {
    keel::test::TestWorld world;
    auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(
        AssetBundleWriter().AddMaterial("fx/glow", {"Test/Glow", {}, {}}).ToBytes()));
    const nlohmann::json document = nlohmann::json::parse(R"({"objects": [{"name": "Hero", "components": [
        {"type": "engine.Renderer", "fields": {"sharedMaterials": [{"asset": "fx/glow", "kind": "material"}, null]}}]}]})");
    // The scope is what ties asset names to a bundle. It is handed to Instantiate to turn
    // "fx/glow" into a material and to Write to turn the material back into that name.
    const BundleScope scope(bundle.get());
    const auto roots = SceneDocument::Instantiate(world.world(), document, nullptr, &scope);
    const auto* renderer = roots.at(0)->GetComponent<Renderer>();
    ASSERT_NE(renderer, nullptr);
    // The null entry must keep its slot as an empty reference; dropping it would shift the indices
    // of the materials after it and break the round trip below.
    ASSERT_EQ(renderer->sharedMaterials.size(), 2u);
    EXPECT_EQ(renderer->GetSharedMaterial(), bundle->LoadAsset<Material>("fx/glow").Get());
    EXPECT_FALSE(renderer->sharedMaterials[1]);
    // Compares the components alone, so whatever else Write puts on the object does not matter
    // here.
    EXPECT_EQ(SceneDocument::Write(roots, &scope)["objects"][0]["components"], document["objects"][0]["components"]);
}

}  // namespace
}  // namespace engine
