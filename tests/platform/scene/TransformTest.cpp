/*
 * Checks the arithmetic of the transform tree: how local position, rotation and scale combine into
 * world values, how setting a world value finds the local one, and how parent and sibling order
 * change. The trees are small and use right angles, so the expected numbers can be worked out by
 * hand. Vectors are compared within a tolerance, and rotations through the dot product of their
 * quaternions. The steps in a test build on each other, since the same objects are moved again and
 * again; reordering them changes the expected values.
 */
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "platform/scene/SceneObject.h"
#include "support/TestWorld.h"

namespace {

using engine::Quaternion;
using engine::SceneObject;
using engine::Transform;
using engine::Vector3;
using keel::test::TestWorld;

// Compares each component within 1e-4, since rotations by 90 degrees leave small rounding errors.
// The label tells apart the many calls in one test, and a failure does not stop the test.
void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    EXPECT_TRUE(glm::all(glm::epsilonEqual(actual, expected, 1e-4f)))
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of (" << expected.x
        << ", " << expected.y << ", " << expected.z << ")";
}

TEST(TransformTest, WorldValuesComposeDownTheTreeAndFollowAChangeOfAnAncestor) {
    TestWorld world;
    SceneObject& root = world->CreateObject("Root");
    SceneObject& child = world->CreateObject("Child", &root);
    SceneObject& grandchild = world->CreateObject("Grandchild", &child);
    // From here: root at x = 10 turned by 90 degrees about Z, child one unit along the turned axis
    // and scaled by 2, grandchild one unit further in the child's space.
    root.GetTransform().SetLocalPosition({10, 0, 0});
    root.GetTransform().SetLocalEulerAngles({0, 0, 90});
    child.GetTransform().SetLocalPosition({1, 0, 0});
    child.GetTransform().SetLocalScale({2, 2, 2});
    grandchild.GetTransform().SetLocalPosition({1, 0, 0});

    // Z 90: local +X is world +Y; the child's scale doubles the grandchild's offset.
    ExpectNear(child.GetTransform().Position(), {10, 1, 0}, "child");
    // The grandchild's offset 1 becomes 2 by the child's scale and points along world +Y after the
    // root's turn: (10, 1, 0) + (0, 2, 0).
    ExpectNear(grandchild.GetTransform().Position(), {10, 3, 0}, "grandchild");
    ExpectNear(grandchild.GetTransform().LossyScale(), {2, 2, 2}, "grandchild scale");
    // The inverse takes a world point into local space, so an object's own world position must
    // land on its origin.
    ExpectNear(grandchild.GetTransform().InverseTransformPoint({10, 3, 0}), {0, 0, 0}, "inverse");

    // Read once (cached), then the root moves: the cached matrices below must not be kept.
    root.GetTransform().SetLocalPosition({0, 0, 5});
    ExpectNear(grandchild.GetTransform().Position(), {0, 3, 5}, "after the root moved");
    ExpectNear(grandchild.GetTransform().InverseTransformPoint({0, 3, 5}), {0, 0, 0}, "inverse, moved");
    // Without the turn the offsets lie along +X again: 1 + 2 = 3, with the root at z = 5.
    root.GetTransform().SetLocalEulerAngles({0, 0, 0});
    // The inverse is asked for before the forward position this time, so it must notice the
    // ancestor's change by itself and not rely on an earlier forward read having refreshed the
    // cache.
    ExpectNear(grandchild.GetTransform().InverseTransformPoint({3, 0, 5}), {0, 0, 0}, "inverse, turned back");
    ExpectNear(grandchild.GetTransform().Position(), {3, 0, 5}, "after the root turned back");

    grandchild.GetTransform().SetPosition({7, 7, 7});
    ExpectNear(grandchild.GetTransform().Position(), {7, 7, 7}, "world position set");
    // The child sits at (1, 0, 5) with scale 2, so the local position is ((7 - 1) / 2, 7 / 2, (7 -
    // 5) / 2).
    ExpectNear(grandchild.GetTransform().LocalPosition(), {3, 3.5f, 1}, "its local position");
}

TEST(TransformTest, EulerAnglesReadBackAsTheyWereSet) {
    // X at 90 and 270 degrees are the awkward cases: there the Y and Z turns act about the same
    // axis, so many pairs of Y and Z describe one rotation and the original angles cannot be
    // recovered for certain.
    const Vector3 cases[] = {{0, 0, 0},       {30, 0, 0},  {0, 45, 0},  {0, 0, 60},  {10, 20, 30},
                             {350, 100, 200}, {89, 10, 0}, {90, 30, 0}, {270, 0, 40}};
    TestWorld world;
    Transform& transform = world->CreateObject("Turned").GetTransform();
    for (const Vector3& degrees : cases) {
        transform.SetLocalEulerAngles(degrees);
        // Builds a rotation from the angles read back and compares rotations instead of angles. A
        // quaternion and its negative are the same rotation, so the dot product may be 1 or -1,
        // which is why its absolute value is used.
        const Quaternion again = engine::QuaternionFromEuler(transform.LocalEulerAngles());
        // The same rotation (angles may come back in another equivalent form).
        EXPECT_NEAR(std::abs(glm::dot(again, transform.LocalRotation())), 1.0f, 1e-5f)
            << degrees.x << " " << degrees.y << " " << degrees.z;
    }
    transform.SetLocalEulerAngles({10, 20, 30});
    // Away from the poles the angles themselves must come back, not just an equal rotation.
    ExpectNear(transform.LocalEulerAngles(), {10, 20, 30}, "in range");
    transform.SetLocalEulerAngles({-90, 0, 0});
    ExpectNear(transform.LocalEulerAngles(), {270, 0, 0}, "negative angles come back in [0, 360)");
}

TEST(TransformTest, SetParentKeepsWorldValuesOrLocalValues) {
    TestWorld world;
    SceneObject& parent = world->CreateObject("Parent");
    parent.GetTransform().SetLocalPosition({5, 0, 0});
    parent.GetTransform().SetLocalEulerAngles({0, 90, 0});
    parent.GetTransform().SetLocalScale({2, 2, 2});

    SceneObject& kept = world->CreateObject("KeepsWorld");
    kept.GetTransform().SetLocalPosition({1, 2, 3});
    // With true the local values are recomputed to hold the object still. Here the offset from the
    // parent is (-4, 2, 3); undoing the turn gives (-3, 2, -4) and halving it gives a local
    // position of (-1.5, 1, -2).
    kept.GetTransform().SetParent(&parent.GetTransform(), true);
    ExpectNear(kept.GetTransform().Position(), {1, 2, 3}, "world position kept");
    // The parent's scale of 2 must be cancelled by a local scale of 0.5.
    ExpectNear(kept.GetTransform().LossyScale(), {1, 1, 1}, "world scale kept");
    EXPECT_NEAR(std::abs(glm::dot(kept.GetTransform().Rotation(), Quaternion(1, 0, 0, 0))), 1.0f, 1e-5f);
    EXPECT_EQ(kept.Parent(), &parent);

    SceneObject& moved = world->CreateObject("KeepsLocal");
    moved.GetTransform().SetLocalPosition({1, 0, 0});
    // With false the local numbers stay and are read in the parent's space, so the object jumps in
    // the world.
    moved.GetTransform().SetParent(&parent.GetTransform(), false);
    ExpectNear(moved.GetTransform().LocalPosition(), {1, 0, 0}, "local position kept");
    // Y 90 turns +X to -Z; doubled and moved by the parent.
    ExpectNear(moved.GetTransform().Position(), {5, 0, -2}, "so the world position changes");

    // A null parent makes it a root again, where local and world values are the same.
    kept.GetTransform().SetParent(nullptr, true);
    ExpectNear(kept.GetTransform().LocalPosition(), {1, 2, 3}, "back to the roots");
    // moved is a child of parent by now, so this would close a loop in the tree.
    EXPECT_THROW(parent.GetTransform().SetParent(&moved.GetTransform()), std::invalid_argument);
}

TEST(TransformTest, SiblingIndexReordersChildrenAndRoots) {
    TestWorld world;
    SceneObject& parent = world->CreateObject("Parent");
    SceneObject& a = world->CreateObject("A", &parent);
    SceneObject& b = world->CreateObject("B", &parent);
    SceneObject& c = world->CreateObject("C", &parent);
    // Joins the children's names in their current order, so that one string shows the whole
    // arrangement.
    auto order = [&parent] {
        std::string names;
        for (size_t i = 0; i < parent.ChildCount(); ++i) {
            names += parent.Child(i).GetName();
        }
        return names;
    };
    EXPECT_EQ(c.GetTransform().SiblingIndex(), 2u);
    c.GetTransform().SetAsFirstSibling();
    EXPECT_EQ(order(), "CAB");
    // The index is the place in the finished order: C leaves the front, A moves up to 0, and C
    // goes in at 1.
    c.GetTransform().SetSiblingIndex(1);
    EXPECT_EQ(order(), "ACB");
    // An index beyond the end is held to the last place and is not an error.
    a.GetTransform().SetSiblingIndex(99);
    EXPECT_EQ(order(), "CBA");
    b.GetTransform().SetAsLastSibling();
    EXPECT_EQ(order(), "CAB");

    SceneObject& second = world->CreateObject("SecondRoot");
    second.GetTransform().SetAsFirstSibling();
    // Roots are ordered among themselves like children, so moving the second root to the front
    // pushes "Parent" to index 1.
    EXPECT_EQ(&world->Root(0), &second);
    EXPECT_EQ(parent.GetTransform().SiblingIndex(), 1u);
}

}  // namespace
