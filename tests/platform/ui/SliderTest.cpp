/*
 * Checks the number a Slider reports, with no canvas or pointer involved. The table sets a range
 * and a value and reads both the value and its share of the range; the last test gets its value
 * from a document and then changes the range under it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Slider.h"
#include "support/TestWorld.h"

namespace {

struct ClampCase {
    const char* name;
    float minValue;
    float maxValue;
    // The value passed to SetValue(); the two fields after it are what Value() and
    // NormalizedValue() must then return.
    float set;
    float value;
    float normalized;
};

void PrintTo(const ClampCase& row, std::ostream* out) {
    *out << row.name;
}

class SliderClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(SliderClampTest, KeepsTheValueInTheRange) {
    const ClampCase& row = GetParam();
    keel::test::TestWorld world;
    auto& slider = world->CreateObject("Bar").AddComponent<engine::Slider>();
    slider.minValue = row.minValue;
    slider.maxValue = row.maxValue;
    slider.SetValue(row.set);
    EXPECT_FLOAT_EQ(slider.Value(), row.value);
    EXPECT_FLOAT_EQ(slider.NormalizedValue(), row.normalized);
}

// OwnRange gives (15 - 10) / (20 - 10) = 0.5. SwappedEnds shows that the ends are put in order
// first: 3 is limited to 1, the larger end, and reads as full. EmptyRange has no width to divide
// by and reads as 0.
INSTANTIATE_TEST_SUITE_P(Table, SliderClampTest,
                         ::testing::Values(ClampCase{"Inside", 0.0f, 1.0f, 0.25f, 0.25f, 0.25f},
                                           ClampCase{"AboveShowsFull", 0.0f, 1.0f, 1.5f, 1.0f, 1.0f},
                                           ClampCase{"BelowShowsEmpty", 0.0f, 1.0f, -2.0f, 0.0f, 0.0f},
                                           ClampCase{"OwnRange", 10.0f, 20.0f, 15.0f, 15.0f, 0.5f},
                                           ClampCase{"SwappedEnds", 1.0f, 0.0f, 3.0f, 1.0f, 1.0f},
                                           ClampCase{"NotANumberIsTheLowerEnd", 0.0f, 1.0f, NAN, 0.0f, 0.0f},
                                           ClampCase{"EmptyRange", 5.0f, 5.0f, 7.0f, 5.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<ClampCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SliderTest, ValueFromADocumentOrAnOldRangeReadsLimited) {
    keel::test::TestWorld world;
    const auto roots = engine::SceneDocument::Instantiate(
        world.world(), nlohmann::json::parse(R"({"objects": [{"name": "Bar", "components": [
            {"type": "engine.Slider", "fields": {"minValue": 0, "maxValue": 100, "value": 250}}]}]})"));
    auto* slider = roots.at(0)->GetComponent<engine::Slider>();
    ASSERT_NE(slider, nullptr);
    // The document's 250 is above its own maximum of 100.
    EXPECT_FLOAT_EQ(slider->Value(), 100.0f);

    slider->SetValue(80.0f);
    // The field is written directly, with no call that could adjust the stored 80, so the limit
    // has to be applied when the value is read.
    slider->maxValue = 50.0f;
    EXPECT_FLOAT_EQ(slider->Value(), 50.0f);
}

}  // namespace
