/*
 * Checks the list of asset bundles from hash text up to lookups in a parsed manifest.
 * AssetBundleManifestWriter builds the well-formed lists, as JSON or as a bundle, while malformed
 * ones are written out literally. A manifest answers questions about direct and transitive
 * dependencies and hashes, and treats an unknown name as having none. A broken list throws an
 * Exception naming the fault, whereas a bundle without a list gives an empty optional.
 */
#include "platform/assets/AssetBundleManifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/core/Exception.h"
#include "publisher/AssetBundleManifestWriter.h"
#include "publisher/AssetBundleWriter.h"
#include "support/ExpectSuccess.h"

namespace engine {
namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

Hash128 HashOf(std::string_view text) {
    return Hash128::OfText(text);
}

TEST(Hash128Test, ParsesAndPrintsThirtyTwoHexDigits) {
    const std::string hex = "00ff10a0b1c2d3e4f5061728394a5b6c";
    const auto parsed = Hash128::Parse(hex);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->ToString(), hex);
    // Upper-case digits parse to the same value, but printing gives lower case.
    EXPECT_EQ(Hash128::Parse("00FF10A0B1C2D3E4F5061728394A5B6C"), parsed);
    EXPECT_TRUE(parsed->IsValid());
    // A default hash is all zeros and counts as invalid, which is how a bundle without a hash is
    // recognised further down.
    EXPECT_FALSE(Hash128().IsValid());
    EXPECT_EQ(Hash128().ToString(), std::string(32, '0'));
    EXPECT_EQ(HashOf("").ToString(), "d41d8cd98f00b204e9800998ecf8427e");  // MD5 of nothing
    // In turn: nothing, too short, 33 digits, a letter beyond f, and a leading space in a text of
    // the right length. The last one would get past a parser that skips blanks.
    for (const char* bad : {"", "00ff", "00ff10a0b1c2d3e4f5061728394a5b6c0",
                            "g0ff10a0b1c2d3e4f5061728394a5b6c", " 0ff10a0b1c2d3e4f5061728394a5b6c"}) {
        EXPECT_FALSE(Hash128::Parse(bad)) << bad;
    }
}

TEST(AssetBundleManifestTest, DependenciesAreTransitiveOnceEachAndCycleSafe) {
    // ui/main needs common and atlas; both need fonts; fonts needs ui/main back (a cycle).
    const std::string json = AssetBundleManifestWriter()
                                 .Add("ui/main.jpg", HashOf("main"), {"ui/common.jpg", "ui/atlas.jpg"})
                                 .Add("ui/common.jpg", HashOf("common"), {"fonts.jpg"})
                                 .Add("ui/atlas.jpg", HashOf("atlas"), {"fonts.jpg"})
                                 .Add("fonts.jpg", HashOf("fonts"), {"ui/main.jpg"})
                                 .Add("lonely.jpg", Hash128())
                                 .ToJson();
    const AssetBundleManifest manifest = AssetBundleManifest::Parse(json);

    EXPECT_EQ(manifest.GetAllAssetBundles(),
              (std::vector<std::string>{"ui/main.jpg", "ui/common.jpg", "ui/atlas.jpg", "fonts.jpg",
                                        "lonely.jpg"}));
    EXPECT_EQ(manifest.GetDirectDependencies("ui/main.jpg"),
              (std::vector<std::string>{"ui/common.jpg", "ui/atlas.jpg"}));

    // The walk goes from main to common and atlas, then fonts, and back to main. The result holds
    // fonts once although two bundles need it, and leaves out main itself although the cycle leads
    // back there.
    const auto all = manifest.GetAllDependencies("ui/main.jpg");
    EXPECT_THAT(all, UnorderedElementsAre("ui/common.jpg", "ui/atlas.jpg", "fonts.jpg"));
    // A missing name would give the list's size, so the comparisons below rely on the membership
    // check above.
    const auto position = [&](const std::string& name) {
        return std::find(all.begin(), all.end(), name) - all.begin();
    };
    EXPECT_LT(position("fonts.jpg"), position("ui/common.jpg")) << "a dependency comes before what needs it";
    EXPECT_LT(position("fonts.jpg"), position("ui/atlas.jpg"));
    // Starting elsewhere in the cycle reaches the other three bundles, again without the starting
    // one. No order is checked here, since inside a cycle not every bundle can precede what needs
    // it.
    EXPECT_THAT(manifest.GetAllDependencies("fonts.jpg"),
                UnorderedElementsAre("ui/main.jpg", "ui/common.jpg", "ui/atlas.jpg"));
    EXPECT_TRUE(manifest.GetAllDependencies("lonely.jpg").empty());
    // An unknown bundle answers just like one without dependencies, so callers cannot tell the two
    // apart from these results.
    EXPECT_TRUE(manifest.GetAllDependencies("unknown.jpg").empty());
    EXPECT_TRUE(manifest.GetDirectDependencies("unknown.jpg").empty());

    EXPECT_EQ(manifest.GetAssetBundleHash("ui/atlas.jpg"), HashOf("atlas"));
    EXPECT_FALSE(manifest.GetAssetBundleHash("lonely.jpg").IsValid());
    EXPECT_FALSE(manifest.GetAssetBundleHash("unknown.jpg").IsValid());

    // Hash and deps may be left out.
    const auto sparse =
        AssetBundleManifest::Parse(R"({"bundles": {"a.jpg": {}, "b.jpg": {"deps": ["a.jpg"]}}})");
    EXPECT_EQ(sparse.GetAllDependencies("b.jpg"), std::vector<std::string>{"a.jpg"});
    EXPECT_FALSE(sparse.GetAssetBundleHash("a.jpg").IsValid());
}

TEST(AssetBundleManifestTest, MalformedListIsRefusedWithTheFault) {
    struct Case {
        const char* json;
        const char* fault;
    };
    for (const Case& c : std::vector<Case>{
             {"{\"bundles\": ", "not JSON"},
             {R"({"bundle": {}})", "no \"bundles\" object"},
             {R"({"bundles": []})", "no \"bundles\" object"},
             {R"({"bundles": {"a.jpg": 5}})", "the entry of a.jpg is not an object"},
             {R"({"bundles": {"a.jpg": {"hash": "abc"}}})",
              "the hash of a.jpg is \"abc\", not 32 hex digits"},
             {R"({"bundles": {"a.jpg": {"hash": 7}}})", "the hash of a.jpg is 7"},
             {R"({"bundles": {"a.jpg": {"deps": "b.jpg"}}})", "the deps of a.jpg are not a list"},
             {R"({"bundles": {"a.jpg": {"deps": [1]}}})", "a dependency of a.jpg is 1"},
             {R"({"bundles": {"a.jpg": {"deps": ["b.jpg"]}}})",
              "a.jpg depends on b.jpg, which the list does not hold"},
         }) {
        try {
            AssetBundleManifest::Parse(c.json);
            // Reached only if Parse accepted the text, since a refusal leaves through the handler.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const Exception& error) {
            // Two separate checks, one for the common prefix and one for the particular fault, so
            // either may be followed or preceded by further detail.
            EXPECT_THAT(error.what(), HasSubstr("malformed bundle list: ")) << c.json;
            EXPECT_THAT(error.what(), HasSubstr(c.fault)) << c.json;
        }
    }
    // The writer refuses faults of its own: a dependency that was never added is found in ToJson,
    // a name added twice already in the second Add.
    EXPECT_THROW(AssetBundleManifestWriter().Add("a.jpg", Hash128(), {"b.jpg"}).ToJson(), Exception);
    EXPECT_THROW(AssetBundleManifestWriter().Add("a.jpg", Hash128()).Add("a.jpg", Hash128()), Exception);
}

TEST(AssetBundleManifestTest, ReadFromTheListsBundleAndOutlivesIt) {
    auto bundle =
        keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(AssetBundleManifestWriter()
                                                                  .Add("a.jpg", HashOf("a"))
                                                                  .Add("b.jpg", HashOf("b"), {"a.jpg"})
                                                                  .ToBundle()));
    ASSERT_NE(bundle, nullptr);
    std::optional<AssetBundleManifest> manifest = AssetBundleManifest::FromBundle(*bundle);
    // The bundle is unloaded before the first lookup, so the manifest must have its own copy of
    // everything it answers with.
    bundle->Unload(true);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllDependencies("b.jpg"), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(manifest->GetAssetBundleHash("a.jpg"), HashOf("a"));

    auto other = keel::test::ExpectSuccess(
        AssetBundle::LoadFromMemory(AssetBundleWriter().AddText("something", "else").ToBytes()));
    // A bundle without the list is an ordinary case and gives an empty result. Below, the list is
    // present but holds a lone brace, which throws instead of passing for absent.
    EXPECT_FALSE(AssetBundleManifest::FromBundle(*other));
    auto broken = keel::test::ExpectSuccess(
        AssetBundle::LoadFromMemory(AssetBundleWriter().AddText("AssetBundleManifest", "{").ToBytes()));
    EXPECT_THROW(AssetBundleManifest::FromBundle(*broken), Exception);
}

}  // namespace
}  // namespace engine
