/*
 * Loads scene documents whose component fields are nested records, and checks the values read, the
 * JSON written back and the errors for malformed input. Range sits inside Slot, and Slot sits
 * inside the Slots component both singly and in a vector, so one document exercises nesting,
 * defaults, object references and lists together. Both tests wrap their field JSON with the same
 * helper, which supplies the objects that references can name.
 */
#include "platform/scene/Record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/scene/SceneDocument.h"
#include "support/TestWorld.h"

namespace sample {

struct Range {
    float low = 0.0f;
    float high = 1.0f;
};
KEEL_RECORD(Range, low, high)

struct Slot {
    std::string name = "unnamed";
    std::int32_t count = 1;
    engine::Ref<engine::SceneObject> target;
    Range range;
    std::vector<std::int32_t> steps;
};
KEEL_RECORD(Slot, name, count, target, range, steps)

class Slots : public engine::Component {
public:
    Slot main;
    std::vector<Slot> slots;
};

}  // namespace sample

KEEL_COMPONENT(sample::Slots, main, slots);

namespace {

using keel::test::TestWorld;
using ::testing::HasSubstr;

// Builds one root named "Root" that carries the component and has a child "Child", which makes
// "Root" and "Root/Child" valid reference targets. The brace depth matters: nlohmann::json turns a
// braced list into an object only when each element is a pair starting with a string, and into an
// array otherwise.
nlohmann::json Document(const nlohmann::json& fields) {
    return {{"objects",
             {{{"name", "Root"},
               {"components", {{{"type", "sample.Slots"}, {"fields", fields}}}},
               {"children", {{{"name", "Child"}}}}}}}};
}

TEST(RecordTest, RecordsAndVectorsOfThemReadTheirFieldsAndWriteBackTheSame) {
    TestWorld world;
    const nlohmann::json fields = nlohmann::json::parse(R"({
        "main": {"name": "first", "target": "Root/Child", "range": {"high": 4.5}},
        "slots": [{"name": "a", "count": 3, "steps": [1, 2]}, {}, {"target": "Root", "range": {"low": -1}}]})");
    const auto roots = engine::SceneDocument::Instantiate(world.world(), Document(fields));
    const auto* component = roots.at(0)->GetComponent<sample::Slots>();

    EXPECT_EQ(component->main.name, "first");
    EXPECT_EQ(component->main.count, 1) << "a field the object leaves out keeps its value";
    EXPECT_EQ(component->main.target.Get(), roots[0]->Find("Child"));
    // Only "high" was given, so "low" keeps its initializer even though the record around it was
    // read.
    EXPECT_FLOAT_EQ(component->main.range.low, 0.0f);
    EXPECT_FLOAT_EQ(component->main.range.high, 4.5f);
    ASSERT_EQ(component->slots.size(), 3u);
    EXPECT_EQ(component->slots[0].count, 3);
    EXPECT_EQ(component->slots[0].steps, (std::vector<std::int32_t>{1, 2}));
    // The empty object in the list still makes an element, with the defaults of Slot.
    EXPECT_EQ(component->slots[1].name, "unnamed");
    EXPECT_EQ(component->slots[2].target.Get(), roots[0]);
    EXPECT_FLOAT_EQ(component->slots[2].range.low, -1.0f);

    const nlohmann::json written = engine::SceneDocument::Write(roots);
    const nlohmann::json& writtenFields = written["objects"][0]["components"][0]["fields"];
    EXPECT_EQ(writtenFields["main"], nlohmann::json::parse(R"({"name": "first", "count": 1, "target": "Root/Child",
        "range": {"low": 0.0, "high": 4.5}, "steps": []})"));
    EXPECT_EQ(writtenFields["slots"][1]["target"], nullptr);
    // Loading the written form again proves that it is valid input, including the null that stands
    // for an unset reference.
    const auto copies = engine::SceneDocument::Instantiate(world.world(), written);
    EXPECT_EQ(engine::SceneDocument::Write(copies), written);
}

TEST(RecordTest, ARecordOfTheWrongShapeFailsTheDocumentNamingTheFields) {
    struct Case {
        const char* fields;
        const char* reason;
    };
    TestWorld world;
    // Each reason lists the fields from the outermost inwards, without the index of a list
    // element. 2147483648 and -2147483649 lie one step outside the range of std::int32_t on either
    // side, so they must be refused rather than wrapped.
    for (const Case& c : std::vector<Case>{
             {R"({"main": 3})", "field 'main': a record must be a JSON object of its fields, not 3"},
             {R"({"main": {"nmae": "x"}})", "field 'main': the record has no field 'nmae'"},
             {R"({"main": {"count": "x"}})", "field 'main': field 'count'"},
             {R"({"main": {"range": {"low": "x"}}})", "field 'main': field 'range': field 'low'"},
             {R"({"slots": [{"name": "a"}, {"count": 1e300}]})", "field 'slots': field 'count'"},
             {R"({"main": {"count": 2147483648}})", "field 'main': field 'count'"},
             {R"({"main": {"steps": [-2147483649]}})", "field 'main': field 'steps'"},
             {R"({"slots": {"name": "a"}})", "field 'slots'"},
         }) {
        try {
            engine::SceneDocument::Instantiate(world.world(), Document(nlohmann::json::parse(c.fields)));
            // Reached only when Instantiate does not throw; without it, an accepted document would
            // pass unnoticed.
            ADD_FAILURE() << "accepted " << c.fields;
        } catch (const engine::Exception& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.fields;
        }
        world.Frame();
        // A document that fails halfway must leave no objects behind; the roots are counted after
        // a frame has run.
        EXPECT_EQ(world->RootCount(), 0u) << c.fields;
    }
}

}  // namespace
