/*
 * Runs UpdateUI against a small scene built from JSON, in which the component's fields point at
 * its controls by path. SetUp loads a fresh screen for each test; the test then calls UpdateUI or
 * presses a button and reads the outcome back from the scene objects. Dialog callbacks made by
 * Record append to m_calls, which shows which of them ran, in what order, and whether the dialog
 * was already hidden.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Exception.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "support/TestWorld.h"
#include "update/UpdateLanguage.h"
#include "update/UpdateUI.h"

namespace {

using keel::test::TestWorld;

// nlohmann::json turns a braced list into an object when every element is a pair starting with a
// string, and into an array otherwise. The builders below rely on this: the outer braces give
// objects, while the braces around components and children give arrays.
nlohmann::json Component(const std::string& type, nlohmann::json fields = nlohmann::json::object()) {
    return {{"type", type}, {"fields", std::move(fields)}};
}

nlohmann::json Leaf(const std::string& name, const std::string& type) {
    return {{"name", name}, {"components", {Component(type)}}};
}

nlohmann::json LabelledButton(const std::string& name) {
    return {{"name", name},
            {"components", {Component("engine.Button")}},
            {"children", {Leaf("text", "engine.Text")}}};
}

// Names a component on another object. A field that holds a whole object, such as dialog, takes
// the bare path instead.
nlohmann::json Reference(const std::string& path, const std::string& type) {
    return {{"object", path}, {"type", type}};
}

// The update screen as a boot scene holds it, with the dialog hidden.
nlohmann::json ScreenDocument() {
    // These paths start at the root object's name, whereas the ones given to Object() in the
    // fixture start below the root: "UpdatePrefab/Dialog/Ok" here is "Dialog/Ok" there.
    const nlohmann::json fields = {{"progressBar", Reference("UpdatePrefab/Progress", "engine.Slider")},
                                   {"txtInfo", Reference("UpdatePrefab/Info", "engine.Text")},
                                   {"btnFix", Reference("UpdatePrefab/Fix", "engine.Button")},
                                   {"btnFixText", Reference("UpdatePrefab/Fix/text", "engine.Text")},
                                   {"dialog", "UpdatePrefab/Dialog"},
                                   {"dialogTitle", Reference("UpdatePrefab/Dialog/Title", "engine.Text")},
                                   {"dialogContent", Reference("UpdatePrefab/Dialog/Content", "engine.Text")},
                                   {"dialogBtn0", Reference("UpdatePrefab/Dialog/Ok", "engine.Button")},
                                   {"dialogBtn1", Reference("UpdatePrefab/Dialog/Cancel", "engine.Button")}};
    // The order of children matters here and in the screen below: the test with missing controls
    // reaches the cancel button by index, as child 3 of child 3.
    const nlohmann::json dialog = {{"name", "Dialog"},
                                   {"active", false},
                                   {"children",
                                    {Leaf("Title", "engine.Text"), Leaf("Content", "engine.Text"),
                                     LabelledButton("Ok"), LabelledButton("Cancel")}}};
    const nlohmann::json screen = {
        {"name", "UpdatePrefab"},
        {"components", {Component("UpdateUI", fields)}},
        {"children",
         {{{"name", "Progress"},
           {"components", {Component("engine.Slider", {{"minValue", 0}, {"maxValue", 1}})}}},
          Leaf("Info", "engine.Text"),
          LabelledButton("Fix"),
          dialog}}};
    return {{"objects", {screen}}};
}

class UpdateUITest : public ::testing::Test {
protected:
    // May be called again within a test. The accessors then follow the newest screen, and nothing
    // here removes the earlier one from the world. A failed ASSERT during SetUp keeps the test
    // body from running.
    void Load(const nlohmann::json& document) {
        m_root = engine::SceneDocument::Instantiate(m_world.world(), document).at(0);
        m_ui = m_root->GetComponent<UpdateUI>();
        ASSERT_NE(m_ui, nullptr);
    }
    void SetUp() override { Load(ScreenDocument()); }

    // The path must name an existing object, as the result is dereferenced unchecked. Hidden
    // objects are found too, which lets the tests look inside a closed dialog.
    engine::SceneObject& Object(const char* path) const { return *m_root->Find(path); }
    engine::Button& Confirm() const { return *Object("Dialog/Ok").GetComponent<engine::Button>(); }
    engine::Button& Cancel() const { return *Object("Dialog/Cancel").GetComponent<engine::Button>(); }
    bool DialogShown() const { return Object("Dialog").ActiveSelf(); }
    std::string Content() const { return Object("Dialog/Content").GetComponent<engine::Text>()->text; }
    std::string TextOf(const char* path) const { return Object(path).GetComponent<engine::Text>()->text; }

    // A callback that records its name and whether the dialog was still shown when it ran.
    UpdateUI::DialogAction Record(const std::string& name) {
        // Visibility is read when the callback runs, not when it is made. An entry of plain
        // "confirm" therefore proves that the dialog was hidden first; otherwise it would read
        // "confirm (dialog shown)".
        return [this, name] { m_calls.push_back(name + (DialogShown() ? " (dialog shown)" : "")); };
    }

    TestWorld m_world;
    // This pointer and the next refer to objects that live in m_world and are not owned here.
    engine::SceneObject* m_root = nullptr;
    UpdateUI* m_ui = nullptr;
    std::vector<std::string> m_calls;
};

TEST_F(UpdateUITest, InitSetsTheFixedLabelsAndTheDriverSetsInfoAndProgress) {
    // Four header lines come first, then one row for each label that Init fills in.
    m_world.WritePackageFile(
        "resources/c_language.csv",
        "h\nh\nh\nh\nfixBtn,修复,Fix\nokBtn,确定,OK\ncancelBtn,取消,Cancel\ntip,提示,Tip\n");
    UpdateLanguage lang;
    lang.Init();
    m_ui->Init(lang);
    EXPECT_EQ(TextOf("Fix/text"), "修复");
    EXPECT_EQ(TextOf("Dialog/Ok/text"), "确定");
    EXPECT_EQ(TextOf("Dialog/Cancel/text"), "取消");
    EXPECT_EQ(TextOf("Dialog/Title"), "提示");

    m_ui->SetInfo("正在检查版本");
    EXPECT_EQ(TextOf("Info"), "正在检查版本");
    m_ui->SetProgress(0.5f);
    const auto& bar = *Object("Progress").GetComponent<engine::Slider>();
    // The slider runs from 0 to 1, so its value equals the progress that was set.
    EXPECT_FLOAT_EQ(bar.Value(), 0.5f);
    m_ui->SetProgress(1.5f);
    EXPECT_FLOAT_EQ(bar.NormalizedValue(), 1.0f) << "larger values show as full";
}

TEST_F(UpdateUITest, DialogWithoutCancelHidesBeforeConfirmRuns) {
    const std::string error = "发生未知错误\n<size=16>bad record</size><size=16>  at Step</size>";
    // Init has not been called, so ShowDialog has to work without it. A cancel callback is passed
    // although the flag is false: the flag alone decides whether the button shows.
    m_ui->ShowDialog(error, false, Record("confirm"), Record("cancel"));
    EXPECT_TRUE(DialogShown());
    EXPECT_EQ(Content(), error) << "the size markup stays in the text";
    EXPECT_TRUE(Confirm().GetSceneObject().ActiveSelf());
    EXPECT_FALSE(Cancel().GetSceneObject().ActiveSelf());
    EXPECT_FALSE(Cancel().Press()) << "a hidden cancel button cannot be pressed";

    EXPECT_TRUE(Confirm().Press());
    EXPECT_EQ(m_calls, (std::vector<std::string>{"confirm"}));
    EXPECT_FALSE(DialogShown());
}

TEST_F(UpdateUITest, DialogWithCancelRunsOnlyThePressedButtonsCallback) {
    m_ui->ShowDialog("继续？", true, Record("confirm"), Record("cancel"));
    EXPECT_TRUE(Confirm().GetSceneObject().ActiveSelf());
    EXPECT_TRUE(Cancel().GetSceneObject().ActiveSelf());

    EXPECT_TRUE(Cancel().Press());
    EXPECT_EQ(m_calls, (std::vector<std::string>{"cancel"}));
    EXPECT_FALSE(DialogShown());
}

TEST_F(UpdateUITest, AbsentCallbacksOnlyHideTheDialog) {
    m_ui->ShowDialog("a", false);
    Confirm().Press();
    EXPECT_FALSE(DialogShown());

    m_ui->ShowDialog("b", true);
    Cancel().Press();
    EXPECT_FALSE(DialogShown());
}

TEST_F(UpdateUITest, SecondDialogReplacesTextAndCallbacks) {
    m_ui->ShowDialog("first", true, Record("first confirm"), Record("first cancel"));
    // Opens while the first dialog is still up. Its confirm callback must replace the earlier one;
    // if it were added beside it, one press would record both.
    m_ui->ShowDialog("second", false, Record("second confirm"));
    EXPECT_EQ(Content(), "second");
    EXPECT_FALSE(Cancel().GetSceneObject().ActiveSelf());
    Confirm().Press();

    // The cancel button is shown but has no callback, so pressing it must not reach "first cancel"
    // from two dialogs earlier.
    m_ui->ShowDialog("third", true, Record("third confirm"));
    Cancel().Press();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"second confirm"}))
        << "neither the first dialog's callbacks nor an absent cancel callback run";
}

TEST_F(UpdateUITest, ConfirmMayShowTheNextDialog) {
    // Depends on the dialog being hidden before the callback runs; hiding it afterwards would
    // close the dialog the callback has just opened. The inner ShowDialog also replaces the
    // confirm callback while that callback is still running.
    m_ui->ShowDialog("更新失败", false, [this] {
        m_calls.push_back("restart");
        m_ui->ShowDialog("又失败了", false, Record("quit"));
    });
    Confirm().Press();
    EXPECT_TRUE(DialogShown());
    EXPECT_EQ(Content(), "又失败了");

    Confirm().Press();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"restart", "quit"}));
    EXPECT_FALSE(DialogShown());
}

TEST_F(UpdateUITest, MissingControlsAreNamedAndNothingChanges) {
    nlohmann::json document = ScreenDocument();
    // A reference into document, so the two erasures below change what Load receives.
    nlohmann::json& screen = document["objects"][0];
    screen["components"][0]["fields"].erase("dialogContent");
    screen["children"][3]["children"][3].erase("children");  // the cancel button without its label
    Load(document);

    UpdateLanguage lang;
    try {
        m_ui->Init(lang);
        FAIL() << "expected an error";
    } catch (const engine::Exception& error) {
        // The field dialogBtn1 itself is still set; the button counts as missing because its label
        // is gone.
        EXPECT_NE(std::string(error.what()).find("dialogBtn1"), std::string::npos) << error.what();
    }
    EXPECT_THROW(m_ui->ShowDialog("x", false), engine::Exception);
    // The controls are checked before anything is touched: after both failures the dialog is still
    // hidden and the confirm button has no listener.
    EXPECT_FALSE(DialogShown());
    EXPECT_EQ(Confirm().onClick.ListenerCount(), 0u);
}

}  // namespace
