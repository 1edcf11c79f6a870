/*
 * These tests check how asset references in a scene document turn into live pointers, and how they
 * are written back. The fixture packs two bundles in memory, makes one a dependency of the other,
 * and wraps test fields in a one-object document. Instantiating that document inside a bundle
 * scope fills a component whose fields hold references directly, in a list and inside nested
 * records. The tests then follow the same references through missing assets, malformed JSON,
 * writing, prefab templates and live copies.
 */
#include "platform/assets/AssetReference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AssetSamples.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleScope.h"
#include "platform/assets/Material.h"
#include "platform/assets/PrefabAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/core/Exception.h"
#include "platform/scene/Record.h"
#include "platform/scene/SceneDocument.h"
#include "publisher/AssetBundleWriter.h"
#include "support/ExpectSuccess.h"
#include "support/LogCapture.h"
#include "support/TestWorld.h"

namespace sample {

// Puts a reference one level down, inside a record in a list, so resolving, writing and copying
// must descend into nested values.
struct Binder {
    engine::Ref<engine::Texture2D> texture;
    std::string slot;
};
KEEL_RECORD(Binder, texture, slot)

class Holder : public engine::Component {
public:
    engine::Ref<engine::Texture2D> texture;
    std::vector<engine::Ref<engine::Material>> materials;
    std::vector<Binder> binders;
};

}  // namespace sample

// The member names listed here are the JSON keys under "fields", and documents spell the type with
// a dot, as "sample.Holder". Renaming a member breaks the documents in these tests.
KEEL_COMPONENT(sample::Holder, texture, materials, binders);

namespace engine {
namespace {

using keel::test::PngImage;
using keel::test::TestWorld;
using ::testing::HasSubstr;

// nlohmann reads a braced list of string-keyed pairs as an object, and the extra brace level
// around it makes a one-element array. Dropping a level would turn "objects" or "components" into
// an object instead of a list.
nlohmann::json Window(const nlohmann::json& fields) {
    return {{"objects", {{{"name", "Window"}, {"components", {{{"type", "sample.Holder"}, {"fields", fields}}}}}}}};
}

// Two bundles as the store hands them out: "ui/hero.jpg" needs "ui/common.jpg".
class AssetReferenceTest : public ::testing::Test {
protected:
    AssetReferenceTest() {
        common = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(
            AssetBundleWriter().AddTexture("hero_bg", PngImage(512, 256)).AddMaterial("glow", {"Glow", {}, {}}).ToBytes(),
            "common"));
        // The list name is what a reference's "bundle" key is matched against; the "common" passed
        // at loading is not used in the references.
        common->SetListName("ui/common.jpg");
        hero = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(
            AssetBundleWriter().AddTexture("icons/star", PngImage(16, 16)).AddMaterial("plain", {"Plain", {}, {}}).ToBytes(),
            "hero"));
        hero->SetListName("ui/hero.jpg");
        // The dependency is a Ref to a bundle that the fixture's unique_ptr still owns.
        hero->SetDependencies({Ref<AssetBundle>(common.get())});
    }

    // The single Holder of the document built in the hero bundle's scope.
    sample::Holder* Build(const nlohmann::json& fields) {
        // The scope ends when Build returns, so the references have to be resolved during
        // Instantiate; the tests read the fields afterwards.
        const BundleScope scope(hero.get());
        roots = SceneDocument::Instantiate(world.world(), Window(fields), nullptr, &scope);
        return roots.at(0)->GetComponent<sample::Holder>();
    }

    // Members are destroyed in reverse order: hero goes before the common bundle it refers to, and
    // the world goes last.
    TestWorld world;
    std::unique_ptr<AssetBundle> common;
    std::unique_ptr<AssetBundle> hero;
    // Holds the roots of the latest Build only; another call replaces them, though the earlier
    // objects are not destroyed here.
    std::vector<SceneObject*> roots;
};

// Covers a named dependency, no bundle key (the scope's own bundle), and the own bundle named
// explicitly with "kind" left out. The asset is looked up by its full path, "icons/star", while
// the loaded texture's name is the last part, "star".
TEST_F(AssetReferenceTest, ReferencesResolveInTheOwnBundleOrANamedDependency) {
    struct Case {
        const char* reference;
        const char* expected;  // the texture's name
    };
    for (const Case& c : std::vector<Case>{
             {R"({"asset": "hero_bg", "kind": "texture", "bundle": "ui/common.jpg"})", "hero_bg"},
             {R"({"asset": "icons/star", "kind": "texture"})", "star"},
             {R"({"asset": "icons/star", "bundle": "ui/hero.jpg"})", "star"},
         }) {
        sample::Holder* holder = Build({{"texture", nlohmann::json::parse(c.reference)}});
        ASSERT_TRUE(holder->texture) << c.reference;
        EXPECT_EQ(holder->texture->GetName(), c.expected);
    }
    const sample::Holder* holder = Build({{"texture", {{"asset", "hero_bg"}, {"bundle", "ui/common.jpg"}}}});
    // Comparing pointers rather than names proves that the reference and a direct load share one
    // object, not two equal textures.
    EXPECT_EQ(holder->texture.Get(), common->LoadAsset<Texture2D>("hero_bg").Get()) << "the bundle's own object";
    EXPECT_EQ(holder->texture->Width(), 512);
}

// A well-formed reference that finds nothing is a warning, not an error: the document is still
// built. The text separates an asset absent from a loaded bundle from a bundle that is not loaded,
// and a miss inside a record is reported under the outer field, "binders".
TEST_F(AssetReferenceTest, UnresolvedReferenceLeavesTheFieldEmptyAndSaysWhereAndWhat) {
    struct Case {
        nlohmann::json fields;
        std::string warning;
    };
    const std::vector<Case> cases{
        {{{"texture", {{"asset", "hero_nope"}, {"bundle", "ui/common.jpg"}}}},
         "'sample.Holder' on 'Window' field 'texture': texture 'hero_nope': not in bundle 'ui/common.jpg'"},
        {{{"texture", {{"asset", "hero_bg"}}}}, "field 'texture': texture 'hero_bg': not in bundle '(its own)'"},
        {{{"texture", {{"asset", "hero_bg"}, {"bundle", "ui/other.jpg"}}}},
         "field 'texture': texture 'hero_bg': bundle 'ui/other.jpg' is not loaded"},
        {{{"binders", {{{"texture", {{"asset", "gone"}}}, {"slot", "a"}}}}}, "field 'binders': texture 'gone'"},
    };
    for (const Case& c : cases) {
        // Capturing inside the loop limits the count to one build, so exactly one warning per case
        // can be required.
        keel::test::LogCapture log;
        const sample::Holder* holder = Build(c.fields);
        EXPECT_FALSE(holder->texture) << c.fields;
        ASSERT_EQ(log.log().Count(LogType::Warning), 1u) << c.fields;
        EXPECT_THAT(log.log().Lines(LogType::Warning).front(), HasSubstr(c.warning));
    }

    // One missing material of several: only that slot is empty.
    const sample::Holder* holder = Build(
        {{"materials", {{{"asset", "plain"}}, {{"asset", "lost"}}, {{"asset", "glow"}, {"bundle", "ui/common.jpg"}}}}});
    // The missing entry keeps its place as an empty reference, so "glow" stays at index 2 instead
    // of sliding to 1.
    ASSERT_EQ(holder->materials.size(), 3u);
    EXPECT_EQ(holder->materials[0]->ShaderName(), "Plain");
    EXPECT_FALSE(holder->materials[1]);
    EXPECT_EQ(holder->materials[2]->ShaderName(), "Glow");

    // A dependency unloaded meanwhile, and a document with no bundle at all.
    common->Unload(true);
    keel::test::LogCapture log;
    EXPECT_FALSE(Build({{"texture", {{"asset", "hero_bg"}, {"bundle", "ui/common.jpg"}}}})->texture);
    const auto plain = SceneDocument::Instantiate(world.world(), Window({{"texture", {{"asset", "icons/star"}}}}));
    EXPECT_FALSE(plain.at(0)->GetComponent<sample::Holder>()->texture);
    // Two documents are built under this capture; the last warning belongs to the one instantiated
    // without a scope.
    EXPECT_THAT(log.log().Lines(LogType::Warning).back(), HasSubstr("the document has no bundle"));
}

// Unlike a missing asset, a reference of the wrong shape throws. The cases include a bare string,
// a missing or non-string asset, a kind that contradicts the field's type, a non-string bundle and
// an unknown key.
TEST_F(AssetReferenceTest, MalformedReferenceFailsTheDocumentNamingTheField) {
    for (const char* reference : {R"("hero_bg")", R"({"kind": "texture"})", R"({"asset": 5})", R"({"asset": ""})",
                                  R"({"asset": "hero_bg", "kind": "material", "bundle": "ui/common.jpg"})",
                                  R"({"asset": "hero_bg", "bundle": 3})", R"({"asset": "hero_bg", "path": "x"})"}) {
        try {
            Build({{"texture", nlohmann::json::parse(reference)}});
            ADD_FAILURE() << "accepted " << reference;
        } catch (const Exception& error) {
            EXPECT_THAT(error.what(), HasSubstr("'sample.Holder' on 'Window': field 'texture'")) << reference;
        }
        // Roots are counted after a frame has run, by which time nothing of the rejected document
        // may remain in the world.
        world.Frame();
        EXPECT_EQ(world->RootCount(), 0u) << reference;
    }
}

TEST_F(AssetReferenceTest, WrittenDocumentNamesOtherBundlesOnlyAndReadsBackTheSame) {
    // The input spells out "kind" everywhere because the writer emits it; without it the
    // comparisons below would fail even for correct references.
    const nlohmann::json fields{
        {"texture", {{"asset", "hero_bg"}, {"kind", "texture"}, {"bundle", "ui/common.jpg"}}},
        {"materials", {{{"asset", "plain"}, {"kind", "material"}}, nullptr}},
        {"binders", {{{"texture", {{"asset", "icons/star"}, {"kind", "texture"}}}, {"slot", "badge"}}}},
    };
    sample::Holder* holder = Build(fields);
    holder->materials.push_back(Ref<Material>(nullptr));
    // This material belongs to no bundle, so the writer has no name for it and puts null in its
    // slot. With the null from the document and the one pushed above, the list reads plain, null,
    // null, null.
    Material madeInCode("Code");
    holder->materials.push_back(Ref<Material>(&madeInCode));

    // Build's own scope has already ended, so writing needs a new one. Within it "plain" is
    // written without a bundle, while "hero_bg" keeps "ui/common.jpg".
    const BundleScope scope(hero.get());
    const nlohmann::json written = SceneDocument::Write(roots, &scope);
    const nlohmann::json& writtenFields = written["objects"][0]["components"][0]["fields"];
    EXPECT_EQ(writtenFields["texture"], fields["texture"]);
    EXPECT_EQ(writtenFields["materials"], nlohmann::json::parse(R"([{"asset": "plain", "kind": "material"}, null, null, null])"));
    EXPECT_EQ(writtenFields["binders"], fields["binders"]);

    // Out of the hero bundle's scope its own assets are named with their bundle.
    EXPECT_EQ(SceneDocument::Write(roots)["objects"][0]["components"][0]["fields"]["materials"][0]["bundle"], "ui/hero.jpg");

    // Reading the written text and writing it again must reach a fixed point, nulls included.
    const auto copies = SceneDocument::Instantiate(world.world(), written, nullptr, &scope);
    EXPECT_EQ(SceneDocument::Write(copies, &scope), written);
}

TEST_F(AssetReferenceTest, TemplateResolvesInItsOwnBundleAndItsDependencies) {
    auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(
        AssetBundleWriter()
            .AddPrefab("HeroWindow", Window({{"texture", {{"asset", "hero_bg"}, {"bundle", "ui/common.jpg"}}},
                                             {"materials", {{{"asset", "plain"}}}}}))
            .AddMaterial("plain", {"Plain", {}, {}})
            .ToBytes()));
    bundle->SetListName("ui/hero.jpg");
    bundle->SetDependencies({Ref<AssetBundle>(common.get())});

    const Ref<PrefabAsset> prefab = bundle->LoadAsset<PrefabAsset>("HeroWindow");
    ASSERT_TRUE(prefab);
    // No scope is passed here: the prefab itself has to lead back to the bundle it was loaded
    // from.
    const auto built = prefab->Instantiate(world.world());
    const auto* holder = built.at(0)->GetComponent<sample::Holder>();
    ASSERT_TRUE(holder->texture);
    EXPECT_EQ(holder->texture->Width(), 512);
    ASSERT_EQ(holder->materials.size(), 1u);
    // The fixture's hero bundle has the same list name and also contains a "plain" material, so
    // only the bundle pointer shows which of the two was used.
    EXPECT_EQ(holder->materials[0]->GetBundle(), bundle.get());
}

// A live copy refers to the very assets of its original: those of a bundle (whatever scope the
// original was built in) and those made in code, which no document could name.
TEST_F(AssetReferenceTest, ALiveCopyKeepsTheAssetsOfItsOriginal) {
    sample::Holder* holder = Build({{"texture", {{"asset", "hero_bg"}, {"bundle", "ui/common.jpg"}}},
                                    {"binders", {{{"texture", {{"asset", "icons/star"}}}, {"slot", "icon"}}}}});
    Material madeInCode("Code");
    holder->materials = {Ref<Material>(&madeInCode), Ref<Material>(nullptr)};

    // This overload copies a live object, with no document or scope supplied. The material made in
    // code would become null if the copy went through written JSON, so finding its address in the
    // copy shows the pointer was carried over.
    const auto* copy = SceneDocument::Instantiate(*roots.at(0)).GetComponent<sample::Holder>();
    ASSERT_NE(copy, holder);
    EXPECT_EQ(copy->texture.Get(), holder->texture.Get());
    ASSERT_EQ(copy->materials.size(), 2u);
    EXPECT_EQ(copy->materials[0].Get(), &madeInCode);
    EXPECT_FALSE(copy->materials[1]);
    ASSERT_EQ(copy->binders.size(), 1u);
    EXPECT_EQ(copy->binders[0].texture.Get(), holder->binders[0].texture.Get());
    EXPECT_EQ(copy->binders[0].slot, "icon");
}

}  // namespace
}  // namespace engine
