#include <gtest/gtest.h>

#include <glm/gtc/matrix_inverse.hpp>

#include "platform/math/Matrix4x4.h"
#include "platform/math/Quaternion.h"

namespace engine {
namespace {

void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

struct EulerCase {
    Vector3 degrees;
    Vector3 input;
    Vector3 expected;
};

// Z is applied first, then X, then Y: the order shows in where a vector ends up.
TEST(QuaternionTest, EulerAnglesTurnAboutZThenXThenY) {
    const EulerCase cases[] = {
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},  // Z takes it to +Y, X then to +Z
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},  // X takes it to +Z, Y then to +X
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},  // Z takes it to +Y, where Y leaves it
    };
    for (const EulerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees.x << ", " << c.degrees.y << ", " << c.degrees.z);
        ExpectNear(QuaternionFromEuler(c.degrees) * c.input, c.expected);
    }
}

// Scale, then rotation, then translation; the inverse takes every point back.
TEST(MatrixTest, ComposedTransformAndItsInverseRoundTrip) {
    const Vector3 translation{5, -2, 10};
    const Quaternion rotation = QuaternionFromEuler({30, 45, 60});
    const Vector3 scale{2, 3, 0.5f};
    const Matrix4x4 matrix = ComposeTrs(translation, rotation, scale);
    const Matrix4x4 inverse = glm::inverse(matrix);
    for (const Vector3& point : {Vector3{0, 0, 0}, Vector3{1, 2, 3}, Vector3{-7, 0.5f, 100}}) {
        SCOPED_TRACE(testing::Message() << point.x << ", " << point.y << ", " << point.z);
        ExpectNear(TransformPoint(matrix, point), translation + rotation * (scale * point));
        ExpectNear(TransformPoint(inverse, TransformPoint(matrix, point)), point);
        ExpectNear(TransformDirection(matrix, point), rotation * (scale * point));
    }
    const Matrix4x4 identity = matrix * inverse;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(identity[column][row], column == row ? 1.0f : 0.0f, 1e-5f);
        }
    }
}

TEST(MatrixTest, TransformPointDividesByAProjectiveW) {
    Matrix4x4 halving(1.0f);
    halving[3][3] = 2.0f;
    ExpectNear(TransformPoint(halving, {4, 6, 8}), {2, 3, 4});
}

}  // namespace
}  // namespace engine
