/*
 * Checks what a copy of an object subtree keeps, what it redirects and how it is placed. Each test
 * builds a small tree in its own world, copies it with SceneDocument::Instantiate, optionally
 * below a parent, and compares the copy with the original. References into the subtree must lead
 * to the copies and others must stay as they are. The last test also builds from a document, and
 * both routes have to give the same result.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneDocument.h"
#include "support/TestWorld.h"

namespace cloning {

// References of both kinds, to be pointed inside or outside a copied subtree.
class Linked : public engine::Component {
public:
    engine::Ref<engine::SceneObject> target;
    engine::Ref<Linked> peer;
    int32_t value = 0;
};

}  // namespace cloning

KEEL_COMPONENT(cloning::Linked, target, peer, value);

namespace {

using cloning::Linked;
using engine::SceneObject;
using keel::test::TestWorld;

// Covers each kind of reference in both directions: the root has its object reference inside and
// its component reference outside, and the label has them the other way round.
TEST(InstantiateTest, ReferencesInsideTheSubtreePointAtTheCopiesAndOutsideOnesAreKept) {
    TestWorld world;
    SceneObject& outside = world->CreateObject("Outside");
    Linked& outsideLink = outside.AddComponent<Linked>();
    SceneObject& original = world->CreateObject("Item");
    SceneObject& label = world->CreateObject("Label", &original);
    SceneObject& icon = world->CreateObject("Icon", &original);
    // An inactive child has to be copied too, and to stay inactive.
    icon.SetActive(false);

    Linked& rootLink = original.AddComponent<Linked>();
    rootLink.target = label;       // inside
    rootLink.peer = &outsideLink;  // outside
    rootLink.value = 7;
    Linked& labelLink = label.AddComponent<Linked>();
    labelLink.target = outside;  // outside
    labelLink.peer = &rootLink;  // inside, the subtree's root

    SceneObject& list = world->CreateObject("List");
    SceneObject& copy = engine::SceneDocument::Instantiate(original, &list);

    ASSERT_EQ(copy.Parent(), &list);
    EXPECT_NE(&copy, &original);
    EXPECT_EQ(copy.GetName(), "Item");
    // The copies have the same names as the originals, so the search starts from the copy to reach
    // its own children.
    SceneObject* copiedLabel = copy.Find("Label");
    SceneObject* copiedIcon = copy.Find("Icon");
    ASSERT_NE(copiedLabel, nullptr);
    ASSERT_NE(copiedIcon, nullptr);
    EXPECT_FALSE(copiedIcon->ActiveSelf());

    const Linked* copiedRoot = copy.GetComponent<Linked>();
    const Linked* copiedLabelLink = copiedLabel->GetComponent<Linked>();
    ASSERT_NE(copiedRoot, nullptr);
    ASSERT_NE(copiedLabelLink, nullptr);
    EXPECT_EQ(copiedRoot->value, 7);
    EXPECT_EQ(copiedRoot->target.Get(), copiedLabel) << "inside: the copy's own child";
    EXPECT_EQ(copiedRoot->peer.Get(), &outsideLink) << "outside: the same component";
    EXPECT_EQ(copiedLabelLink->target.Get(), &outside);
    // This reference points up the tree, from a child to the root's component, so it can be right
    // only if the copied root is known when the child's links are resolved.
    EXPECT_EQ(copiedLabelLink->peer.Get(), copiedRoot);
    // The original is untouched.
    EXPECT_EQ(rootLink.target.Get(), &label);
    EXPECT_EQ(labelLink.peer.Get(), &rootLink);
}

TEST(InstantiateTest, AnOutsideObjectOfTheSameNameAsTheRootIsNotTakenForTheCopy) {
    TestWorld world;
    // Made first and given the root's name, so finding the target by name alone could confuse it
    // with the original or the copy. The reference must still lead to this very object.
    SceneObject& twin = world->CreateObject("Item");
    SceneObject& original = world->CreateObject("Item");
    original.AddComponent<Linked>().target = twin;
    SceneObject& copy = engine::SceneDocument::Instantiate(original);
    EXPECT_EQ(copy.GetComponent<Linked>()->target.Get(), &twin);
}

TEST(InstantiateTest, CopiesThePlacement) {
    TestWorld world;
    SceneObject& parent = world->CreateObject("Canvas");
    parent.AddRectTransform().SetSizeDelta({300, 200});
    SceneObject& original = world->CreateObject("Panel", &parent);
    engine::RectTransform& rect = original.AddRectTransform();
    // The anchors span the parent's full width and half its height, so the rectangle depends on
    // the parent as well as on its own values.
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({1, 0.5f});
    rect.SetSizeDelta({-10, 4});
    rect.SetAnchoredPosition3D({3, 4, 5});
    rect.SetLocalEulerAngles({0, 0, 30});

    // Copied below the same parent, so the world corners can be compared directly; another parent
    // could give other corners for the same values.
    SceneObject& copy = engine::SceneDocument::Instantiate(original, &parent);
    const engine::RectTransform* copied = copy.GetRectTransform();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetRect(), rect.GetRect());
    EXPECT_EQ(copied->AnchoredPosition3D(), rect.AnchoredPosition3D());
    // The corners take in the parent, the offset and the 30 degree turn together, so they show a
    // loss that the separate values might not.
    EXPECT_EQ(copied->GetWorldCorners(), rect.GetWorldCorners());
}

// A plain subtree copied below a rect, from a live object or from a prefab's document, becomes rects
// at the local positions it had.
TEST(InstantiateTest, APlainSubtreeMadeBelowARectBecomesRects) {
    TestWorld world;
    SceneObject& canvas = world->CreateObject("Canvas");
    engine::RectTransform& canvasRect = canvas.AddRectTransform();
    canvasRect.SetPivot({0, 0});
    canvasRect.SetSizeDelta({300, 200});
    SceneObject& original = world->CreateObject("Icon");
    original.GetTransform().SetLocalPosition({5, 6, 0});
    world->CreateObject("Badge", &original).GetTransform().SetLocalPosition({1, 1, 0});
    const nlohmann::json prefab = nlohmann::json::parse(R"({"objects": [{"name": "Icon",
        "transform": {"position": [5, 6, 0]}, "children": [{"name": "Badge", "transform": {"position": [1, 1, 0]}}]}]})");

    // The two routes to the same tree: a live object, which yields one copy, and a document, which
    // yields a list whose first entry is its single root.
    SceneObject* copies[] = {&engine::SceneDocument::Instantiate(original, &canvas),
                             engine::SceneDocument::Instantiate(world.world(), prefab, &canvas).front()};
    for (SceneObject* copy : copies) {
        const engine::RectTransform* rect = copy->GetRectTransform();
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->LocalPosition(), engine::Vector3(5, 6, 0));
        // The source has no size to hand over, so the new rect is expected at 100 by 100.
        EXPECT_EQ(rect->SizeDelta(), engine::Vector2(100, 100));
        // The change to rects goes down the whole subtree, not just to the object placed directly
        // below the canvas.
        ASSERT_NE(copy->Find("Badge")->GetRectTransform(), nullptr);
        // The canvas has not been moved, so the world position is the sum of the local ones: (5,
        // 6) + (1, 1) = (6, 7).
        EXPECT_EQ(copy->Find("Badge")->GetTransform().Position(), engine::Vector3(6, 7, 0));
    }
    EXPECT_EQ(original.GetRectTransform(), nullptr) << "the original stays as it was";
}

}  // namespace
