/*
 * Checks how anchors, pivot, anchored position and size delta turn into a rectangle, a local
 * position and world corners, and how plain objects become rects. The fixture supplies a 400 x 200
 * parent, and tests hang children below it and apply rows of a shared case table. Some tests pick
 * rows by index, so reordering the table changes what they examine. Later tests cover resizing,
 * scaling, offsets, and moving objects into and out of a rect's subtree.
 */
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "support/TestWorld.h"

namespace {

using engine::Rect;
using engine::RectTransform;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;
using keel::test::TestWorld;

// One layout and its expected outcome, per axis. The size is (anchorMax - anchorMin) * parent size
// + sizeDelta, and the rect starts at -pivot * size because it is measured from the pivot. The
// local position is the point between the anchors at the pivot's fraction, plus anchoredPosition.
// For the stretch along the top, the height is 0 * 200 + 60 = 60, the rect's lower edge is -1 * 60
// = -60, and the pivot lies at 200 - 10 = 190.
struct RectCase {
    const char* name;
    Vector2 anchorMin;
    Vector2 anchorMax;
    Vector2 pivot;
    Vector2 anchoredPosition;
    Vector2 sizeDelta;
    Rect expectedRect;
    Vector3 expectedLocalPosition;
};

// The parent is 400 x 200 with its pivot at the bottom left, so its rect is (0, 0, 400, 200).
const RectCase kCases[] = {
    {"centred point",
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0, 0},
     {100, 50},
     {-50, -25, 100, 50},
     {200, 100, 0}},
    {"point with offset",
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {0.5f, 0.5f},
     {10, -20},
     {100, 50},
     {-50, -25, 100, 50},
     {210, 80, 0}},
    {"bottom-left point, pivot at its corner",
     {0, 0},
     {0, 0},
     {0, 0},
     {5, 5},
     {30, 40},
     {0, 0, 30, 40},
     {5, 5, 0}},
    {"top-right point, pivot at its corner",
     {1, 1},
     {1, 1},
     {1, 1},
     {0, 0},
     {30, 40},
     {-30, -40, 30, 40},
     {400, 200, 0}},
    {"full stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-200, -100, 400, 200}, {200, 100, 0}},
    {"stretch with 10 px margins",
     {0, 0},
     {1, 1},
     {0.5f, 0.5f},
     {0, 0},
     {-20, -20},
     {-190, -90, 380, 180},
     {200, 100, 0}},
    {"horizontal stretch along the top",
     {0, 1},
     {1, 1},
     {0.5f, 1},
     {0, -10},
     {0, 60},
     {-200, -60, 400, 60},
     {200, 190, 0}},
    {"stretch with the pivot off centre",
     {0, 0},
     {1, 1},
     {0.25f, 0.75f},
     {0, 0},
     {0, 0},
     {-100, -150, 400, 200},
     {100, 150, 0}},
};

class RectTransformTest : public ::testing::Test {
protected:
    RectTransformTest() : m_parent(world->CreateObject("Parent").AddRectTransform()) {
        // With the pivot in the corner, the parent's origin is its bottom left, so a child's local
        // position can be read as a distance from that corner.
        m_parent.SetPivot({0, 0});
        m_parent.SetSizeDelta({400, 200});
    }

    // The object is created below a rect and is therefore one already; AddRectTransform then just
    // returns the transform it has.
    RectTransform& Child(const char* name) {
        return world->CreateObject(name, &m_parent.GetSceneObject()).AddRectTransform();
    }

    static void Apply(RectTransform& rect, const RectCase& c) {
        rect.SetAnchorMin(c.anchorMin);
        rect.SetAnchorMax(c.anchorMax);
        rect.SetPivot(c.pivot);
        rect.SetAnchoredPosition(c.anchoredPosition);
        rect.SetSizeDelta(c.sizeDelta);
    }

    // Must stay declared before m_parent, whose initializer creates an object in this world.
    TestWorld world;
    RectTransform& m_parent;
};

// Compares each component with a tolerance of 0.001, since positions go through matrix and scale
// arithmetic. The text names the case, because the failure is reported at this line and not at the
// caller's.
void ExpectNear(const Vector3& actual, const Vector3& expected, const std::string& what) {
    EXPECT_TRUE(glm::all(glm::epsilonEqual(actual, expected, 1e-3f)))
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of (" << expected.x
        << ", " << expected.y << ", " << expected.z << ")";
}

TEST_F(RectTransformTest, AnchorsPivotAndSizeGiveTheRectAndThePosition) {
    for (const RectCase& c : kCases) {
        RectTransform& rect = Child(c.name);
        Apply(rect, c);
        EXPECT_EQ(rect.GetRect(), c.expectedRect) << c.name;
        ExpectNear(rect.LocalPosition(), c.expectedLocalPosition, c.name);
        // The world corners of an unrotated, unscaled parent at the origin are the rect moved there.
        const auto corners = rect.GetWorldCorners();
        const Vector3 origin = c.expectedLocalPosition;
        // The rect is relative to the pivot, so adding the pivot's position gives the corner. With
        // 10 px margins, the bottom left is (200 - 190, 100 - 90) = (10, 10).
        ExpectNear(corners[0], origin + Vector3(c.expectedRect.Min(), 0),
                   std::string(c.name) + " bottom left");
        ExpectNear(corners[2], origin + Vector3(c.expectedRect.Max(), 0), std::string(c.name) + " top right");
    }
}

TEST_F(RectTransformTest, NestedRectsFollowAResizeOfTheirParent) {
    RectTransform& panel = Child("Panel");
    Apply(panel, kCases[5]);  // stretched, 10 px margins: 380 x 180
    RectTransform& bar = world->CreateObject("Bar", &panel.GetSceneObject()).AddRectTransform();
    // Anchored to the right half of the panel's bottom edge: the width is (1 - 0.5) * 380 + 0 =
    // 190, and the left end lies at 10 + 190 = 200 in the world.
    bar.SetAnchorMin({0.5f, 0});
    bar.SetAnchorMax({1, 0});
    bar.SetPivot({0, 0});
    bar.SetSizeDelta({0, 20});
    EXPECT_EQ(bar.GetRect(), (Rect{0, 0, 190, 20}));
    ExpectNear(bar.GetWorldCorners()[0], {200, 10, 0}, "bar's bottom left: the middle of the panel");

    // Read (cached), then the outer parent grows: both levels must move and resize.
    m_parent.SetSizeDelta({800, 400});
    // The panel is now 800 - 20 = 780 wide, so the bar gets 390 and starts at 10 + 390 = 400. A
    // stale cached value at either level would still show the old numbers.
    EXPECT_EQ(bar.GetRect(), (Rect{0, 0, 390, 20}));
    ExpectNear(bar.GetWorldCorners()[0], {400, 10, 0}, "bar's bottom left after the resize");
    ExpectNear(bar.GetWorldCorners()[2], {790, 30, 0}, "bar's top right after the resize");
}

TEST_F(RectTransformTest, AScaledAndMovedParentScalesTheWorldCorners) {
    m_parent.SetLocalScale({2, 0.5f, 1});
    m_parent.SetAnchoredPosition({100, 100});
    RectTransform& rect = Child("Scaled");
    Apply(rect, kCases[0]);  // 100 x 50 at the parent's centre (200, 100)
    const auto corners = rect.GetWorldCorners();
    // Before scaling, the corner lies at (200 - 50, 100 - 25) = (150, 75) in the parent. The
    // parent's scale applies first and its offset of 100 is added afterwards, which gives (400,
    // 137.5).
    ExpectNear(corners[0], {100 + 2 * 150, 100 + 0.5f * 75, 0}, "bottom left");
    // The corners run clockwise from the bottom left: 0 bottom left, 1 top left, 2 top right, 3
    // bottom right.
    ExpectNear(corners[1], {100 + 2 * 150, 100 + 0.5f * 125, 0}, "top left");
    ExpectNear(corners[2], {100 + 2 * 250, 100 + 0.5f * 125, 0}, "top right");
    ExpectNear(corners[3], {100 + 2 * 250, 100 + 0.5f * 75, 0}, "bottom right");
}

TEST_F(RectTransformTest, OffsetsMoveOneCornerOnly) {
    RectTransform& rect = Child("Offsets");
    Apply(rect, kCases[4]);  // full stretch
    // Offsets measure each corner from its own anchor. Moving the lower corner must leave the
    // upper one in place, so size and anchored position have to change together. The final size is
    // 400 - 10 - 30 = 360 by 200 - 20 - 40 = 140.
    rect.SetOffsetMin({10, 20});
    rect.SetOffsetMax({-30, -40});
    EXPECT_EQ(rect.OffsetMin(), Vector2(10, 20));
    EXPECT_EQ(rect.OffsetMax(), Vector2(-30, -40));
    EXPECT_EQ(rect.GetRect().Size(), Vector2(360, 140));
    ExpectNear(rect.GetWorldCorners()[0], {10, 20, 0}, "bottom left");
    ExpectNear(rect.GetWorldCorners()[2], {370, 160, 0}, "top right");
}

TEST_F(RectTransformTest, ObjectsMadeBelowARectAreRectsAtTheirAnchors) {
    SceneObject& child = world->CreateObject("Child", &m_parent.GetSceneObject());
    // No AddRectTransform was called: being created below a rect is enough, and the same holds one
    // level further down. Below a plain root, objects stay plain.
    const RectTransform* rect = child.GetRectTransform();
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->AnchorMin(), Vector2(0.5f, 0.5f));
    EXPECT_EQ(rect->AnchorMax(), Vector2(0.5f, 0.5f));
    EXPECT_EQ(rect->Pivot(), Vector2(0.5f, 0.5f));
    EXPECT_EQ(rect->GetRect(), (Rect{-50, -50, 100, 100}));
    EXPECT_EQ(rect->AnchoredPosition3D(), Vector3(0));
    EXPECT_EQ(rect->LocalPosition(), Vector3(200, 100, 0)) << "at the parent's centre";
    EXPECT_NE(world->CreateObject("Grandchild", &child).GetRectTransform(), nullptr);

    SceneObject& root = world->CreateObject("Root");
    EXPECT_EQ(root.GetRectTransform(), nullptr);
    EXPECT_EQ(world->CreateObject("Below a plain one", &root).GetRectTransform(), nullptr);
}

// One way of moving an object below the parent, with the local position expected for the object
// and the world position expected for its child. Keeping local values puts the child at 10 + 50 +
// 3 * 1 = 63 and 20 + 60 + 3 * 2 = 86. Keeping world values changes the local position to (50 -
// 10, 60 - 20) = (40, 40), and the child stays at (53, 66).
struct MoveCase {
    const char* name;
    void (*move)(SceneObject& moved, SceneObject& parent);
    Vector3 expectedLocalPosition;
    Vector3 expectedInnerPosition;
};

// The parent sits at (10, 20); the moved object at (50, 60, 7), scaled by 3, its child 1, 2 from it.
const MoveCase kMoves[] = {
    {"SceneObject::SetParent keeps the local values",
     [](SceneObject& moved, SceneObject& parent) { moved.SetParent(&parent); },
     {50, 60, 7},
     {63, 86, 7}},
    {"Transform::SetParent without keepWorld keeps the local values",
     [](SceneObject& moved, SceneObject& parent) {
         moved.GetTransform().SetParent(&parent.GetTransform(), false);
     },
     {50, 60, 7},
     {63, 86, 7}},
    {"Transform::SetParent keeps the world values",
     [](SceneObject& moved, SceneObject& parent) { moved.GetTransform().SetParent(&parent.GetTransform()); },
     {40, 40, 7},
     {53, 66, 7}},
};

TEST_F(RectTransformTest, AnObjectMovedBelowARectBecomesOneWithItsSubtreeAndStaysOneOutside) {
    m_parent.SetAnchoredPosition({10, 20});
    for (const MoveCase& c : kMoves) {
        SceneObject& moved = world->CreateObject(c.name);
        moved.GetTransform().SetLocalPosition({50, 60, 7});
        moved.GetTransform().SetLocalScale({3, 3, 3});
        SceneObject& inner = world->CreateObject("Inner", &moved);
        // Set while both objects are still plain, so the checks after the move show that the
        // conversion carries the values over.
        inner.GetTransform().SetLocalPosition({1, 2, 0});

        c.move(moved, m_parent.GetSceneObject());
        const RectTransform* rect = moved.GetRectTransform();
        ASSERT_NE(rect, nullptr) << c.name;
        ExpectNear(rect->LocalPosition(), c.expectedLocalPosition, c.name);
        // The default anchors are the parent's centre (200, 100).
        ExpectNear(rect->AnchoredPosition3D(), c.expectedLocalPosition - Vector3(200, 100, 0), c.name);
        ExpectNear(rect->LocalScale(), Vector3(3), c.name);
        // A converted object gets the default size of 100 x 100; its scale of 3 is kept apart and
        // does not enter into it.
        EXPECT_EQ(rect->SizeDelta(), Vector2(100, 100)) << c.name;
        ASSERT_NE(inner.GetRectTransform(), nullptr) << c.name;
        ExpectNear(inner.GetTransform().LocalPosition(), {1, 2, 0}, std::string(c.name) + ", child");
        ExpectNear(inner.GetTransform().Position(), c.expectedInnerPosition, std::string(c.name) + ", child");

        // Detaching does not undo the conversion, neither for the object nor for its child.
        moved.GetTransform().SetParent(nullptr);
        EXPECT_NE(moved.GetRectTransform(), nullptr) << c.name << ": out of the tree";
        EXPECT_NE(inner.GetRectTransform(), nullptr) << c.name << ": out of the tree";
    }
}

TEST_F(RectTransformTest, BecomingARectKeepsThePlacementOfTheSubtree) {
    SceneObject& object = world->CreateObject("Plain");
    object.GetTransform().SetLocalPosition({50, 60, 7});
    SceneObject& inner = world->CreateObject("Inner", &object);
    // A quarter turn gives the conversion a rotation to preserve. It turns the child about its own
    // origin, so the expected place remains the plain sum (50 + 5, 60 + 6, 7).
    inner.GetTransform().SetLocalEulerAngles({0, 0, 90});
    inner.GetTransform().SetLocalPosition({5, 6, 0});
    RectTransform& rect = object.AddRectTransform();
    EXPECT_EQ(rect.LocalPosition(), Vector3(50, 60, 7));
    ASSERT_NE(inner.GetRectTransform(), nullptr);
    ExpectNear(inner.GetTransform().Position(), {55, 66, 7}, "the child's place");
    EXPECT_NEAR(inner.GetTransform().LocalEulerAngles().z, 90.0f, 1e-4f);
    // Compares addresses, not values: references to the rect must stay valid when the call is
    // repeated.
    EXPECT_EQ(&object.AddRectTransform(), &rect) << "a second call keeps the one there is";
}

}  // namespace
