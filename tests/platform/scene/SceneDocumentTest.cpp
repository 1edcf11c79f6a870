/*
 * Exercises the JSON form of a scene in both directions: Instantiate builds objects from a parsed
 * document, Write turns roots back into JSON, and the file functions do the reading from disk. A
 * sample component holding one field of each tested kind is registered first, because documents
 * name components by registered type and fill their registered fields. The round-trip tests build,
 * write, destroy, run a frame and build again from the written JSON, then compare. The refusal
 * tests expect engine::Exception with a telling message and, for documents, an empty world
 * afterwards. Each test owns its TestWorld, so no objects pass from one test to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneDocument.h"
#include "support/TestWorld.h"

namespace sample {

// Documents carry the number, not the name: "mode": 2 reads as Fast and is written back as 2.
// Renumbering an enumerator changes what existing documents mean.
enum class Mode : int32_t { Off = 0, Slow = 1, Fast = 2 };

// Every kind of field a document can hold, and what Awake saw of them.
class Settings : public engine::Component {
public:
    // The initialisers count as defaults: a field the document leaves out keeps its value here.
    // "Other" in kDocument has no "fields" block, so its label stays "default".
    bool flag = false;
    int32_t count = 3;
    // 64 bits wide because the test document stores 9000000000, which is more than an int32_t can
    // hold.
    int64_t big = 0;
    float ratio = 1.0f;
    std::string label = "default";
    Mode mode = Mode::Off;
    std::vector<int32_t> steps;
    // In a document this is the path of an object, such as "Root/Child".
    engine::Ref<engine::SceneObject> target;
    // A reference to a component needs two parts in a document, the path of its object and the
    // component type, since the path alone names just the object.
    engine::Ref<Settings> peer;
    engine::Color tint;

    // Left out of the KEEL_COMPONENT list below, so it is plain runtime state and not a field of
    // the document.
    std::string seenInAwake;

protected:
    // Takes a snapshot at wake-up time. Looking at the fields after Instantiate returns could not
    // tell whether they were set before or after Awake; this string can. An unresolved target
    // would leave "none" after the slash.
    void Awake() override { seenInAwake = label + "/" + (target ? target->GetName() : "none"); }
};

}  // namespace sample

// Makes the type known to documents as "sample.Settings", with a dot in place of the C++ scope. A
// new field must be added to this list too, or a document that sets it is refused with "has no
// field".
KEEL_COMPONENT(sample::Settings, flag, count, big, ratio, label, mode, steps, target, peer, tint);

namespace {

using keel::test::TestWorld;

// Both references point forward: "Root/Child" is declared after the component that names it, and
// "Other" is a later root. They can therefore be resolved once the objects exist, not while each
// component is being read.
const char* kDocument = R"({"objects": [
  {"name": "Root", "components": [
     {"type": "sample.Settings", "fields": {"flag": true, "count": 7, "big": 9000000000, "ratio": 0.5,
        "label": "root", "mode": 2, "steps": [1, 2, 3], "target": "Root/Child",
        "peer": {"object": "Other", "type": "sample.Settings"}}}],
   "children": [{"name": "Child", "active": false, "layer": 5}]},
  {"name": "Other", "components": [{"type": "sample.Settings"}]}
]})";

TEST(SceneDocumentTest, BuildsObjectsWithFieldsAndReferencesBeforeAwake) {
    TestWorld world;
    // The roots come back in document order, so index 0 is "Root" and index 1 is "Other"; the
    // checks below rely on that.
    const auto roots = engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(kDocument));
    ASSERT_EQ(roots.size(), 2u);
    auto* settings = roots[0]->GetComponent<sample::Settings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->flag);
    EXPECT_EQ(settings->count, 7);
    EXPECT_EQ(settings->big, 9000000000);
    EXPECT_FLOAT_EQ(settings->ratio, 0.5f);
    EXPECT_EQ(settings->mode, sample::Mode::Fast);
    EXPECT_EQ(settings->steps, (std::vector<int32_t>{1, 2, 3}));
    // "root" proves the label was filled in and "Child" proves the reference was resolved, both by
    // the time Awake ran.
    EXPECT_EQ(settings->seenInAwake, "root/Child") << "fields and references are set before Awake";
    EXPECT_EQ(settings->peer.Get(), roots[1]->GetComponent<sample::Settings>());
    EXPECT_EQ(roots[1]->GetComponent<sample::Settings>()->label, "default");

    // The child is inactive, yet a search below an object still finds it.
    engine::SceneObject* child = roots[0]->Find("Child");
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->ActiveSelf());
    EXPECT_EQ(child->Layer(), 5);
}

TEST(SceneDocumentTest, WritesBackWhatItRead) {
    TestWorld world;
    const auto roots = engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(kDocument));
    const nlohmann::json written = engine::SceneDocument::Write(roots);
    // Indexes follow the document: first root, its first component. The spot checks show that
    // references are written as paths again and the enum as a number.
    const nlohmann::json& fields = written["objects"][0]["components"][0]["fields"];
    EXPECT_EQ(fields["target"], "Root/Child");
    EXPECT_EQ(fields["peer"]["object"], "Other");
    EXPECT_EQ(fields["mode"], 2);

    for (engine::SceneObject* root : roots) {
        // Destroy takes effect at the end of a frame, so the Frame call below must come before the
        // copies are built; otherwise two sets of objects with the same names and paths would
        // stand side by side.
        world->Destroy(*root);
    }
    world.Frame();
    const auto copies = engine::SceneDocument::Instantiate(world.world(), written);
    // Comparing the whole JSON covers what the three spot checks above leave out: writing the
    // copies must give exactly the document they were built from.
    EXPECT_EQ(engine::SceneDocument::Write(copies), written);
}

TEST(SceneDocumentTest, BadDocumentsAreRefusedWithTheirReasonAndLeaveNothingBehind) {
    // Each reason is a part of the expected message, so the wording around it may change.
    // Components are counted from 1 in messages and nested objects are named by path, as in 'A/B'.
    // The number cases lie just outside a type or far beyond it: 3e9 is above the int32_t limit of
    // 2147483647, and 1e39 is above the float limit of about 3.4e38.
    const struct {
        const char* document;
        const char* reason;
    } cases[] = {
        {R"([])", "\"objects\" array"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "unknown component type 'Nope' on 'A'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "sample.Settings", "fields": {"cout": 1}}]}]})",
         "has no field 'cout'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "sample.Settings", "fields": {"count": "x"}}]}]})",
         "field 'count'"},
        {R"({"objects": [{"name": "A", "children": [3]}]})", "below 'A'"},
        {R"({"objects": [{"name": "A", "components": [{"type": 5}]}]})",
         "\"type\" of component 1 on 'A' must be a text"},
        {R"({"objects": [{"name": "A", "components": [{"type": "sample.Settings"}, 7]}]})",
         "component 2 on 'A' must be a JSON object"},
        {R"({"objects": [{"name": "A", "components": {"type": "sample.Settings"}}]})",
         "\"components\" of 'A' must be an array"},
        {R"({"objects": [{"name": "A", "children": {"name": "B"}}]})",
         "\"children\" of 'A' must be an array"},
        {R"({"objects": [{"name": "A", "children": [{"name": 1}]}]})",
         "\"name\" of an object below 'A' must be a text"},
        {R"({"objects": [{"name": "A", "active": 1}]})", "\"active\" of 'A' must be true or false"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "layer": "5"}]}]})",
         "\"layer\" of 'A/B' must be a whole number"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "layer": 1e300}]}]})",
         "\"layer\" of 'A/B' must be a whole number"},
        // Numbers a field cannot hold are refused, not cast.
        {R"({"objects": [{"name": "A", "components": [{"type": "sample.Settings", "fields": {"count": 1e300}}]}]})",
         "field 'count'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "sample.Settings", "fields": {"ratio": -1e300}}]}]})",
         "field 'ratio'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "sample.Settings", "fields": {"steps": [1, 3e9]}}]}]})",
         "field 'steps'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "sample.Settings", "fields": {"tint": [1, 0, 0]}}]}]})",
         "field 'tint': expected a colour [r, g, b, a]"},
        {R"({"objects": [{"name": "A", "rect": {"size": [1, 2]}}]})", "placement of 'A': \"rect\" has no member 'size'"},
        {R"({"objects": [{"name": "A", "rect": {"pivot": [0, "x"]}}]})", "placement of 'A': expected a vector of 2"},
        {R"({"objects": [{"name": "A", "rect": [0, 0]}]})", "\"rect\" of 'A' must be an object"},
        {R"({"objects": [{"name": "A", "rect": {}, "transform": {"position": [1, 2, 3]}}]})",
         "rect.anchoredPosition"},
        {R"({"objects": [{"name": "A", "transform": {"scale": [1, 1, 1e39]}}]})", "of finite numbers"},
        {R"({"objects": [{"name": "A", "transform": {"rotation": [0, 0, 0, 1], "euler": [0, 0, 0]}}]})",
         "not both"},
    };
    // One world serves the whole table, so an object left behind by one case would also spoil the
    // root count of the cases after it.
    TestWorld world;
    for (const auto& testCase : cases) {
        try {
            // The texts are well-formed JSON, so the refusal has to come from Instantiate. A
            // syntax error would raise the JSON library's own exception type, which the handler
            // below does not take.
            engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(testCase.document));
            // Reached when nothing was thrown; without it an accepted document could pass
            // unnoticed.
            ADD_FAILURE() << "accepted " << testCase.document;
        } catch (const engine::Exception& error) {
            EXPECT_NE(std::string(error.what()).find(testCase.reason), std::string::npos) << error.what();
        }
        // Lets destruction that waits for the end of the frame finish before the roots are
        // counted.
        world.Frame();
        EXPECT_EQ(world->RootCount(), 0u) << testCase.document;
    }
}

// A rect block that leaves out anchoredPosition places the object at its anchors, whatever pivot
// its parent has: a stretched child covers its parent exactly.
TEST(SceneDocumentTest, ARectWithoutAnchoredPositionSitsAtItsAnchors) {
    // Fill's anchors span the panel and its sizeDelta is 0, so its size is 200 x 100 like the
    // panel's. The panel's pivot is its minimum corner, which is what makes the case telling: with
    // a middle pivot, a local position of 0 would put Fill's centre on that corner instead of at
    // (100, 50).
    const char* document = R"({"objects": [
      {"name": "Panel", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [200, 100]},
       "children": [{"name": "Fill", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}]}]})";
    TestWorld world;
    const auto roots = engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(document));
    const engine::RectTransform* fill = roots[0]->Find("Fill")->GetRectTransform();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->AnchoredPosition(), engine::Vector2(0, 0));
    // Equal world corners prove position and size together, whatever pivot Fill itself has.
    EXPECT_EQ(fill->GetWorldCorners(), roots[0]->GetRectTransform()->GetWorldCorners());
}

TEST(SceneDocumentTest, PlacementBlocksAreReadAndWrittenBack) {
    // Bar has both blocks: the rect places it, the transform adds rotation and scale. Placed has a
    // transform block alone and Default has neither, which covers the remaining ways to describe a
    // child of a rect.
    const char* document = R"({"objects": [
      {"name": "Canvas", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [800, 600]},
       "children": [
         {"name": "Bar", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                  "anchoredPosition": [0, 40, -2], "sizeDelta": [-100, 20]},
          "transform": {"euler": [0, 0, 90], "scale": [2, 1, 1]},
          "components": [{"type": "sample.Settings", "fields": {"tint": [1, 0.5, 0, 1]}}]},
         {"name": "Placed", "transform": {"position": [1, 2, 3]}},
         {"name": "Default", "children": [{"name": "Inner"}]}]}]})";
    TestWorld world;
    const auto roots = engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(document));
    const engine::RectTransform* bar = roots[0]->Find("Bar")->GetRectTransform();
    ASSERT_NE(bar, nullptr);
    // The anchors span the canvas width, so the width is 800 - 100 = 700; they meet vertically, so
    // the height is 0 + 20. The rect is measured from the pivot (0.5, 0), hence x = -0.5 * 700 =
    // -350 and y = 0.
    EXPECT_EQ(bar->GetRect(), (engine::Rect{-350, 0, 700, 20}));
    // The pivot's reference point between the anchors is 0.5 * 800 = 400 across and 0 up; adding
    // the anchored position (0, 40) gives (400, 40). The third number is passed on as z.
    EXPECT_EQ(bar->LocalPosition(), engine::Vector3(400, 40, -2));
    EXPECT_NEAR(bar->LocalEulerAngles().z, 90.0f, 1e-4f);
    EXPECT_EQ(bar->GetSceneObject().GetComponent<sample::Settings>()->tint, (engine::Color{1, 0.5f, 0, 1}));
    // Below a rect, an object without a rect block gets the default one, at its anchors or at the
    // local position of its transform block.
    const engine::RectTransform* placed = roots[0]->Find("Placed")->GetRectTransform();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->LocalPosition(), engine::Vector3(1, 2, 3));
    // The default rect is 100 x 100 with its pivot in the middle, so it starts at -50 on both
    // axes.
    EXPECT_EQ(placed->GetRect(), (engine::Rect{-50, -50, 100, 100}));
    const engine::RectTransform* inner = roots[0]->Find("Default/Inner")->GetRectTransform();
    ASSERT_NE(inner, nullptr);
    // The middle of the 800 x 600 canvas is (400, 300). Default is centred there and Inner is
    // centred in Default, so Inner's first corner lies 50 lower on both axes.
    EXPECT_EQ(inner->GetWorldCorners()[0], engine::Vector3(350, 250, 0)) << "centred in the canvas";

    const nlohmann::json written = engine::SceneDocument::Write(roots);
    const nlohmann::json& barWritten = written["objects"][0]["children"][0];
    EXPECT_EQ(barWritten["rect"]["anchoredPosition"], nlohmann::json::parse("[0, 40, -2]"));
    EXPECT_EQ(barWritten["transform"]["scale"], nlohmann::json::parse("[2, 1, 1]"));
    EXPECT_FALSE(written["objects"][0].contains("transform")) << "an identity transform writes no block";

    // Taken before the destruction, because bar points into an object that is gone after the next
    // frame.
    const auto corners = bar->GetWorldCorners();
    world->Destroy(*roots[0]);
    world.Frame();
    const auto copies = engine::SceneDocument::Instantiate(world.world(), written);
    EXPECT_EQ(copies[0]->Find("Bar")->GetRectTransform()->GetWorldCorners(), corners);
    EXPECT_EQ(engine::SceneDocument::Write(copies), written);
}

TEST(SceneDocumentTest, LoadingAFileReplacesTheSceneButKeepsSurvivors) {
    TestWorld world;
    world.WritePackageFile("scenes/next.scene", R"({"objects": [{"name": "Next"}]})");
    // Cut off in the middle of the array, so parsing fails before any object is described.
    world.WritePackageFile("scenes/broken.scene", R"({"objects": [)");
    // 1e309 is beyond the largest double, about 1.8e308, so the JSON library refuses the number
    // while parsing. The caller must still see engine::Exception and not the library's own type.
    world.WritePackageFile("scenes/overflow.scene", R"({"objects": [{"name": "Big", "layer": 1e309}]})");
    world->CreateObject("Old");
    // Marked to survive a scene change; "Old" has no such mark and must go.
    world->CreateObject("Kept").DontDestroyOnLoad();

    engine::SceneDocument::LoadScene(world.world(), world.packageFolder() / "scenes/next.scene");
    // The old scene's objects go at the end of the frame; after it the two roots are "Kept" and
    // "Next".
    world.Frame();
    ASSERT_EQ(world->RootCount(), 2u);
    EXPECT_NE(world->FindRoot("Kept"), nullptr);
    EXPECT_NE(world->FindRoot("Next"), nullptr);

    EXPECT_THROW(engine::SceneDocument::InstantiateFile(world.world(), world.packageFolder() / "scenes/broken.scene"),
                 engine::Exception);
    // No file of this name was written, so this is the case of a missing file.
    EXPECT_THROW(engine::SceneDocument::InstantiateFile(world.world(), world.packageFolder() / "scenes/none.scene"),
                 engine::Exception);
    EXPECT_THROW(engine::SceneDocument::InstantiateFile(world.world(), world.packageFolder() / "scenes/overflow.scene"),
                 engine::Exception);
    // A folder that bears a scene file's name: the path exists but cannot be read as a file, and
    // it gets its own message that starts with the path.
    const std::filesystem::path folder = world.packageFolder() / "scenes/folder.scene";
    std::filesystem::create_directories(folder);
    EXPECT_THAT([&] { engine::SceneDocument::InstantiateFile(world.world(), folder); },
                ::testing::ThrowsMessage<engine::Exception>(
                    ::testing::HasSubstr(folder.string() + ": is a folder, not a file")));
}

}  // namespace
