/*
 * Checks what a button does when pressed and how it finds its label. Press first decides whether
 * the button can react, then runs the listeners of onClick in the order they were added, and
 * returns whether the press was accepted. Listeners here record their calls in local variables by
 * reference, so those must outlive the presses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TestWorld;

TEST(ButtonTest, PressCallsListenersInOrderUntilRemoved) {
    TestWorld world;
    auto& button = world->CreateObject("Ok").AddComponent<engine::Button>();
    std::vector<std::string> calls;
    button.onClick.AddListener([&] { calls.push_back("first"); });
    // A null listener is dropped when added, so the count below is 2 and Press has no empty
    // function to call.
    button.onClick.AddListener(nullptr);
    button.onClick.AddListener([&] { calls.push_back("second"); });
    EXPECT_EQ(button.onClick.ListenerCount(), 2u);

    EXPECT_TRUE(button.Press());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    button.onClick.RemoveAllListeners();
    // Press returns true with no listeners left: the result says that the button was pressable,
    // not that something ran.
    EXPECT_TRUE(button.Press());
    EXPECT_EQ(calls.size(), 2u);
}

TEST(ButtonTest, ListenerChangingTheListTakesEffectFromTheNextPress) {
    TestWorld world;
    auto& button = world->CreateObject("Ok").AddComponent<engine::Button>();
    std::vector<std::string> calls;
    // This listener empties the list while it is being run. The press under way must still reach
    // "second" and leave out "replacement", so it has to work from the listeners as they were when
    // it began.
    button.onClick.AddListener([&] {
        calls.push_back("replace");
        button.onClick.RemoveAllListeners();
        button.onClick.AddListener([&] { calls.push_back("replacement"); });
    });
    button.onClick.AddListener([&] { calls.push_back("second"); });

    button.Press();
    EXPECT_EQ(calls, (std::vector<std::string>{"replace", "second"}));
    button.Press();
    EXPECT_EQ(calls, (std::vector<std::string>{"replace", "second", "replacement"}));
}

TEST(ButtonTest, PressDoesNothingWhenNotInteractableHiddenOrDisabled) {
    TestWorld world;
    engine::SceneObject& panel = world->CreateObject("Panel");
    auto& button = world->CreateObject("Ok", &panel).AddComponent<engine::Button>();
    int calls = 0;
    button.onClick.AddListener([&] { ++calls; });

    // Each condition is undone before the next is set, so a refused press has exactly one cause.
    button.interactable = false;
    EXPECT_FALSE(button.Press());
    button.interactable = true;

    // The button itself stays active here; hiding its parent is enough to refuse the press.
    panel.SetActive(false);
    EXPECT_FALSE(button.Press());
    panel.SetActive(true);

    button.SetEnabled(false);
    EXPECT_FALSE(button.Press());
    button.SetEnabled(true);

    // The count is taken after the button is usable again, so it also shows that refused presses
    // are not kept for later.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(button.Press());
    EXPECT_EQ(calls, 1);
}

TEST(ButtonTest, LabelIsTheTextOfTheChildNamedText) {
    TestWorld world;
    // The icon child comes first and has a Text as well, so the label must be picked by the name
    // "text" and not by order. That child is inactive and is still found. The second object has no
    // children, so its label is null.
    const auto roots =
        engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(R"({"objects": [
        {"name": "Ok", "components": [{"type": "engine.Button", "fields": {"interactable": false}}],
         "children": [{"name": "icon", "components": [{"type": "engine.Text"}]},
                      {"name": "text", "active": false,
                       "components": [{"type": "engine.Text", "fields": {"text": "确定", "fontSize": 24}}]}]},
        {"name": "Bare", "components": [{"type": "engine.Button"}]}]})"));
    auto* button = roots.at(0)->GetComponent<engine::Button>();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->interactable);
    ASSERT_NE(button->Label(), nullptr);
    EXPECT_EQ(button->Label()->text, "确定");
    EXPECT_EQ(button->Label()->fontSize, 24);
    EXPECT_EQ(roots.at(1)->GetComponent<engine::Button>()->Label(), nullptr);
}

}  // namespace
