/*
 * Checks how a label turns tagged text into a character table and one mesh per face, and when that
 * data is refreshed. MakeLabel lays the text out at once, so textInfo can be read without a frame.
 * Later changes take effect through a forced layout or a world frame. TopInkRow draws a label into
 * an image of its own, so that moved vertices show as a shifted row.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/raster/Rasteriser.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/text/TextPainter.h"
#include "platform/ui/ZephText.h"
#include "support/TestWorld.h"

namespace {

using engine::ZephText;

ZephText& MakeLabel(keel::test::TestWorld& world, const std::string& text) {
    auto& label = world->CreateObject("Label").AddComponent<ZephText>();
    label.fontSize = 20;
    label.SetRect({0, 0, 300, 100});
    label.text = text;
    label.ForceMeshUpdate();
    return label;
}

// Tags have no entries, white space has invisible ones, and each visible character's quad sits
// in the mesh of its face at its vertex index, corners in the order BL, TL, TR, BR.
TEST(ZephTextTest, CharacterTableAndMeshesPerFace) {
    keel::test::TestWorld world;
    ZephText& label = MakeLabel(world, "a <b>b</b> 世<color=red>界</color>");
    const ZephText::TextInfo& info = label.textInfo;
    ASSERT_EQ(info.characterCount, 6);
    const char32_t expected[] = {U'a', U' ', U'b', U' ', U'世', U'界'};
    const bool visible[] = {true, false, true, false, true, true};
    // The last two characters use a second face, so their vertex indices start again at 0. A
    // visible character takes four vertices: 'b' starts at 4, because the space before it takes
    // none and has -1.
    const int32_t meshes[] = {0, 0, 0, 0, 1, 1};
    const int32_t vertexIndices[] = {0, -1, 4, -1, 0, 4};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const ZephText::CharacterInfo& character = info.characterInfo[i];
        EXPECT_EQ(character.character, expected[i]);
        EXPECT_EQ(character.isVisible, visible[i]);
        EXPECT_EQ(character.materialReferenceIndex, meshes[i]);
        EXPECT_EQ(character.vertexIndex, vertexIndices[i]);
        if (character.isVisible) {
            const auto& vertices = info.meshInfo[static_cast<size_t>(meshes[i])].vertices;
            const size_t v = static_cast<size_t>(character.vertexIndex);
            EXPECT_EQ(vertices[v], character.bottomLeft);
            EXPECT_EQ(vertices[v + 1], character.topLeft);
            EXPECT_EQ(vertices[v + 2], character.topRight);
            EXPECT_EQ(vertices[v + 3], character.bottomRight);
        }
    }
    ASSERT_EQ(info.meshInfo.size(), 2u);
    EXPECT_EQ(info.meshInfo[0].vertices.size(), 8u);
    EXPECT_EQ(info.meshInfo[1].vertices.size(), 8u);
    // Vertex 4 of mesh 1 is the first corner of the second character there, the one inside the
    // colour tag.
    EXPECT_EQ(info.meshInfo[1].colors32[4], (engine::Color32{255, 0, 0, 255}));
}

TEST(ZephTextTest, EntriesPastTheCountAreResetWhenTheTextShrinks) {
    keel::test::TestWorld world;
    ZephText& label = MakeLabel(world, "abcdefgh");
    ASSERT_EQ(label.textInfo.characterCount, 8);
    label.text = "xy";
    label.ForceMeshUpdate();
    EXPECT_EQ(label.textInfo.characterCount, 2);
    // The table keeps its length when the text shrinks, so a loop over its size also meets entries
    // 2 to 7.
    ASSERT_GE(label.textInfo.characterInfo.size(), 8u);
    for (size_t i = 2; i < label.textInfo.characterInfo.size(); ++i) {
        EXPECT_FALSE(label.textInfo.characterInfo[i].isVisible) << i;
        EXPECT_EQ(label.textInfo.characterInfo[i].vertexIndex, -1) << i;
    }
}

// The top row of ink in a drawn label.
int32_t TopInkRow(const ZephText& label) {
    // The background has no red, so a pixel with red above 0 is ink.
    engine::Image image(300, 100, {0, 0, 0, 255});
    engine::Rasteriser rasteriser(image);
    label.Draw(rasteriser, engine::TextPainter::FlipToImage(100));
    rasteriser.Flush();
    for (int32_t y = 0; y < image.Height(); ++y) {
        const auto row = image.Row(y);
        if (std::any_of(row.begin(), row.end(), [](engine::Color32 pixel) { return pixel.r > 0; })) {
            return y;
        }
    }
    return -1;
}

// An effect moves mesh vertices; the drawing follows only once they are handed over.
TEST(ZephTextTest, UpdateVertexDataHandsMovedVerticesToTheDrawing) {
    keel::test::TestWorld world;
    ZephText& label = MakeLabel(world, "Wave");
    label.alignment = 4;
    label.ForceMeshUpdate();
    const int32_t laidOut = TopInkRow(label);
    // The ink must stay inside the image when it rises by 10 rows; this also rejects -1, the
    // result for no ink.
    ASSERT_GT(laidOut, 10);
    for (engine::Vector3& vertex : label.textInfo.meshInfo[0].vertices) {
        vertex.y += 10.0f;
    }
    EXPECT_EQ(TopInkRow(label), laidOut) << "not handed over yet";
    label.UpdateVertexData();
    // Mesh y runs up but image rows run down, so adding 10 to y lowers the row number by 10.
    EXPECT_EQ(TopInkRow(label), laidOut - 10);
    label.ForceMeshUpdate();
    EXPECT_EQ(TopInkRow(label), laidOut) << "a new layout starts from the laid-out corners";
}

TEST(ZephTextTest, LaysOutAgainBeforeDrawingWhenAFieldChanged) {
    keel::test::TestWorld world;
    ZephText& label = MakeLabel(world, "one");
    label.text = "three";
    world.Frame();
    EXPECT_EQ(label.textInfo.characterCount, 5);
    label.GetSceneObject().AddRectTransform().SetSizeDelta({1, 100});
    world.Frame();
    // One unit is too narrow for two letters, so "three" takes a line for each of its five.
    EXPECT_EQ(label.textInfo.lineCount, 5) << "a word wider than the rectangle is cut";
    label.text = "a b c";
    world.Frame();
    // The lines break at the two spaces, which take no lines of their own.
    EXPECT_EQ(label.textInfo.lineCount, 3);
}

}  // namespace
