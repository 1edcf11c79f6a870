/*
 * Checks the tree of counters behind the red dots, where a dotted key names a path and a parent's
 * value is the sum of its children. Setting a leaf tells its listeners at once and marks its
 * parent; an Update recomputes the marked nodes and marks their parents for the next one, so a
 * change climbs a level at a time. The tests watch this through recorders that write into a shared
 * list, through log lines and through node values. Most build their own controller, while the
 * restart test uses the shared instance that the teardown clears.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "boot/BootServices.h"
#include "platform/core/LogType.h"
#include "support/LogCapture.h"
#include "ui/RedDotController.h"

namespace {

using keel::test::LogCapture;
using keel::test::LogLines;
using testing::ElementsAre;
using testing::IsEmpty;

// The ends of the range, where the sums must stop and not wrap.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Records every value it hears, tagged with its own name, into a shared list.
struct Recorder {
    std::string name;
    // Not owned; recorders that share one list also show the order in which they were called.
    std::vector<std::string>* heard;

    void OnValue(int32_t value) { heard->push_back(name + "=" + std::to_string(value)); }
    // Binds to this object's address, so a Recorder must stay in place while registered. Two
    // callbacks from the same Recorder compare equal, which removal depends on.
    RedDotCallback Callback() { return RedDotCallback::Bind<&Recorder::OnValue>(*this); }
};

const RedDotNode* Child(const RedDotNode& node, const std::string& name) {
    return node.GetChild(name);
}

TEST(RedDotControllerTest, LeafReportsOnlyRealChanges) {
    LogCapture capture;
    RedDotController controller;
    std::vector<std::string> heard;
    Recorder leaf{"x", &heard};
    // The new leaf is already at 0, so registering calls nobody and the list starts empty.
    controller.AddListener("x", leaf.Callback());

    controller.SetNodeValue("x", 5);
    controller.SetNodeValue("x", 5);
    EXPECT_THAT(heard, ElementsAre("x=5"));
    // The log line is written for each set, even one that changes nothing; it is the listeners
    // that are spared.
    EXPECT_THAT(LogLines(capture.log(), "Set x 5"), testing::SizeIs(2));

    // The unchanged second set marked nothing: the root is recomputed once, from the first.
    controller.Update();
    controller.Update();
    EXPECT_THAT(LogLines(capture.log(), "root5"), testing::SizeIs(1));
}

struct ClimbCase {
    const char* key;
    int32_t value;
    // For "a.b" set to 3, the first Update gives a = 3 with the root still 0, and the second
    // brings the root to 3.
    std::vector<const char*> ancestors;  // nearest first; the root follows them
    // The values of the ancestors and the root after 1, 2, ... Updates.
    std::vector<std::vector<int32_t>> afterUpdate;
};

TEST(RedDotControllerTest, ChangeClimbsOneLevelPerUpdate) {
    const std::vector<ClimbCase> cases{
        {"a.b", 3, {"a"}, {{3, 0}, {3, 3}}},
        {"a.b.c", 1, {"a.b", "a"}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
        {"n", -2, {}, {{-2}}},
    };
    for (const ClimbCase& c : cases) {
        SCOPED_TRACE(c.key);
        LogCapture capture;
        RedDotController controller;
        // Sets the leaf alone; its ancestors stay at 0 until the Updates below.
        controller.SetNodeValue(c.key, c.value);
        for (const std::vector<int32_t>& expected : c.afterUpdate) {
            controller.Update();
            std::vector<int32_t> values;
            for (const char* ancestor : c.ancestors) {
                values.push_back(controller.GetNodeValue(ancestor));
            }
            // The root has no key of its own, so its value is read from the node.
            values.push_back(controller.Root().Value());
            EXPECT_EQ(values, expected);
        }
    }
}

TEST(RedDotControllerTest, NodeWithChildrenReportsEveryRecomputeOncePerMark) {
    LogCapture capture;
    RedDotController controller;
    std::vector<std::string> heard;
    Recorder b{"b", &heard};
    Recorder a{"a", &heard};
    controller.SetNodeValue("a.b.c", 2);
    controller.SetNodeValue("a.b.d", 0);
    controller.AddListener("a.b", b.Callback());  // a node with children reports even 0 -> 0
    controller.AddListener("a", a.Callback());
    // Three Updates carry the first marks through b, a and the root, so nothing pending can add to
    // what is counted next.
    for (int settle = 0; settle < 3; ++settle) {
        controller.Update();
    }
    heard.clear();

    // c and d in one frame mark b twice: two recomputes, both reported, though the second is the
    // same sum; each marks a again.
    controller.SetNodeValue("a.b.c", 1);
    controller.SetNodeValue("a.b.d", 4);
    controller.Update();
    EXPECT_THAT(heard, ElementsAre("b=5", "b=5"));
    heard.clear();
    controller.Update();
    // Both marks from b reach a, and both recomputes give 1 + 4 = 5.
    EXPECT_THAT(heard, ElementsAre("a=5", "a=5"));
    EXPECT_THAT(LogLines(capture.log(), "b5"), testing::SizeIs(2));
}

TEST(RedDotControllerTest, AddListenerResetsTheValueToZero) {
    LogCapture capture;
    RedDotController controller;
    std::vector<std::string> heard;
    Recorder first{"first", &heard};
    Recorder second{"second", &heard};

    controller.SetNodeValue("mail", 4);
    // Registering sets the leaf from 4 back to 0, and the new listener itself hears that change.
    controller.AddListener("mail", first.Callback());
    EXPECT_THAT(heard, ElementsAre("first=0"));
    EXPECT_EQ(controller.GetNodeValue("mail"), 0);

    heard.clear();
    controller.AddListener("mail", second.Callback());  // a leaf already at 0: nobody is called
    EXPECT_THAT(heard, IsEmpty());
}

TEST(RedDotControllerTest, RemoveListenerTakesTheMostRecentEqualCallback) {
    LogCapture capture;
    RedDotController controller;
    std::vector<std::string> heard;
    Recorder a{"a", &heard};
    Recorder b{"b", &heard};
    Recorder stranger{"stranger", &heard};
    controller.AddListener("k", a.Callback());
    controller.AddListener("k", b.Callback());
    controller.AddListener("k", a.Callback());

    // The list is a, b, a. Taking the last a leaves a, b, as the order below shows; taking the
    // first would leave b, a.
    controller.RemoveListener("k", a.Callback());
    // A callback that was never added removes nothing.
    controller.RemoveListener("k", stranger.Callback());
    controller.SetNodeValue("k", 1);
    EXPECT_THAT(heard, ElementsAre("a=1", "b=1"));

    heard.clear();
    controller.RemoveListener("k", a.Callback());
    // No a is left by now, so this second removal must do no harm to b.
    controller.RemoveListener("k", a.Callback());
    controller.SetNodeValue("k", 2);
    EXPECT_THAT(heard, ElementsAre("b=2"));
}

TEST(RedDotControllerTest, KeysSplitAtEveryDotAndCompareExactly) {
    LogCapture capture;
    RedDotController controller;
    controller.SetNodeValue("root", 1);
    // A trailing dot yields an empty last segment: "a." is the path a, then "".
    controller.SetNodeValue("a.", 2);
    controller.SetNodeValue("a..b", 3);
    controller.SetNodeValue("A", 4);

    const RedDotNode& root = controller.Root();
    ASSERT_NE(Child(root, "root"), nullptr);
    EXPECT_EQ(Child(root, "root")->Value(), 1);
    const RedDotNode* a = Child(root, "a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(Child(*a, ""), nullptr);
    EXPECT_EQ(Child(*a, "")->Value(), 2);  // "a." and "a..b" share the empty segment
    ASSERT_NE(Child(*Child(*a, ""), "b"), nullptr);
    EXPECT_EQ(Child(*Child(*a, ""), "b")->Value(), 3);
    EXPECT_EQ(Child(root, "A")->Value(), 4);
    // No Update has run, so the parent does not yet show its child's value.
    EXPECT_EQ(controller.GetNodeValue("a"), 0);

    // Reading a key creates its nodes: the lookup returns 0 and leaves "never" in the tree.
    EXPECT_EQ(controller.GetNodeValue("never.used"), 0);
    EXPECT_NE(Child(root, "never"), nullptr);
}

TEST(RedDotControllerTest, EmptyKeyIsAnErrorAndChangesNothing) {
    LogCapture capture;
    RedDotController controller;
    std::vector<std::string> heard;
    Recorder r{"r", &heard};
    // Each of the four operations must refuse the empty key with one error and leave the root
    // without children.
    controller.AddListener("", r.Callback());
    controller.SetNodeValue("", 3);
    controller.RemoveListener("", r.Callback());
    EXPECT_EQ(controller.GetNodeValue(""), 0);

    EXPECT_FALSE(controller.Root().HasChild());
    EXPECT_THAT(heard, IsEmpty());
    EXPECT_THAT(LogLines(capture.log(), engine::LogType::Error),
                testing::Each(testing::HasSubstr("ParseKey Error: Key不能为空!")));
    // The count matters because the check above would also pass on an empty list.
    EXPECT_THAT(LogLines(capture.log(), engine::LogType::Error), testing::SizeIs(4));
}

TEST(RedDotControllerTest, SumsSaturateAtTheEndsOfTheRange) {
    // Each case gives the children of p and the value expected for p. The two ends together make
    // -1, which is in range and must not be clamped.
    const std::vector<std::pair<std::vector<int32_t>, int32_t>> cases{
        {{kMax, kMax, 7}, kMax},
        {{kMin, -1}, kMin},
        {{kMax, kMin}, -1},
        {{kMax, 1, -1}, kMax},  // the sum passes the end only on the way, in 64 bits it is in range
    };
    for (const auto& [children, expected] : cases) {
        LogCapture capture;
        RedDotController controller;
        for (size_t i = 0; i < children.size(); ++i) {
            controller.SetNodeValue("p." + std::to_string(i), children[i]);
        }
        // One Update is enough, as the children sit directly under p.
        controller.Update();
        EXPECT_EQ(controller.GetNodeValue("p"), expected);
    }
}

TEST(RedDotControllerTest, LogicRestartStartsTheGameFromAnEmptyTree) {
    LogCapture capture;
    // The teardown acts on the shared instance, so a local controller would not show its effect.
    RedDotController& controller = RedDotController::Instance();
    std::vector<std::string> heard;
    Recorder old{"old", &heard};
    controller.AddListener("shop.new", old.Callback());
    controller.SetNodeValue("shop.new", 3);  // marks shop for the next Update

    BootServices::Instance().RunRestartTeardown();
    EXPECT_FALSE(controller.Root().HasChild());
    // The mark left on shop must have gone with the old tree; this Update must neither touch that
    // node nor bring it back.
    controller.Update();
    EXPECT_FALSE(controller.Root().HasChild());
    controller.SetNodeValue("shop.new", 1);
    // The listener was dropped with the tree, so it heard the 3 but not the 1.
    EXPECT_THAT(heard, ElementsAre("old=3"));
    controller.Update();
    EXPECT_EQ(controller.GetNodeValue("shop"), 1);
}

}  // namespace
