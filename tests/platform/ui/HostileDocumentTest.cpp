/*
 * Loads a scene built as JSON with one field changed, once for each row of a table, and checks
 * what the change does to the rest of the scene. Document() gives the sane scene, WithValue()
 * writes the row's value into a fresh one, and the test body then takes one of two paths. A
 * refused row must throw an engine::Exception while loading. Any other row goes through
 * RunFrames() twice, sane scene first, and the two Observed results are compared. Each run has its
 * own TestWorld, so no scene state passes from one to the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Exception.h"
#include "platform/host/Screen.h"
#include "platform/raster/Image.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/World.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/PointerHandlers.h"
#include "support/TestWorld.h"

// A screen of two halves. The left half is the reference: a camera clearing it to blue and an
// overlay canvas with a red button. The right half is the subject: a second camera with a camera
// canvas of images, labels and a slider, every one anchored to the right edge. One field of the
// subject gets a hostile value; the document is then either refused with an error or it runs: the
// left half draws, casts rays and takes taps exactly as it does with sane values, and in the right
// half a ray cast finds the subject canvas where it is drawn and nowhere else.

namespace {

// The pixel positions below are worked out for an 80 by 40 screen whose halves meet at x = 40.
// Change the size and they must all be worked out again.
constexpr int32_t kWidth = 80;
constexpr int32_t kHeight = 40;
// The reference button starts at (8, 8) and is 16 by 16, so its centre is 8 + 16 / 2 = 16 on both
// axes.
const engine::Vector2 kButtonCentre{16, 16};
// Four pixels into the right half and left of every child of the subject canvas: the widest is 30,
// so it starts at 80 - 30 = 50. The world canvas shows here instead.
const engine::Vector2 kSubjectPoint{44, 20};
// Inside every child of the subject canvas, since even the narrowest, 20 wide, covers x from 60 to
// 80. Hiding or moving one child leaves the others to be drawn and hit here.
const engine::Vector2 kSubjectCanvasPoint{70, 20};
constexpr engine::Color32 kBlack{0, 0, 0, 255};
constexpr engine::Color32 kGreen{0, 255, 0, 255};
constexpr engine::Color32 kWhite{255, 255, 255, 255};
constexpr engine::Color32 kMagenta{255, 0, 255, 255};
// JSON text cannot write a NaN, but these documents are built in memory and handed over as
// objects, so the loader does get one as a number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Counts the clicks of the reference button.
class ClickCounter : public engine::Component, public engine::IPointerClickHandler {
public:
    int clicks = 0;
    void OnPointerClick(engine::PointerEventData&) override { ++clicks; }
};

// The braces become a JSON object because each inner pair starts with a string; a list such as {1,
// 0} becomes an array. Fields default to an empty object, so "fields" is there even for a
// component that sets none.
nlohmann::json Component(const std::string& type, nlohmann::json fields = nlohmann::json::object()) {
    return {{"type", "engine." + type}, {"fields", std::move(fields)}};
}

// A child of the subject canvas, anchored to its right edge.
nlohmann::json SubjectChild(const std::string& name, const std::vector<nlohmann::json>& components,
                            double width, const std::vector<nlohmann::json>& children = {}) {
    // Both anchors sit at x = 1 and the pivot is on the right edge, so the width grows leftwards;
    // vertically the child stretches with the canvas, less 4. On a 40 by 40 canvas a width of 30
    // covers x from 50 to 80 on the screen and y from 2 to 38.
    return {{"name", name},
            {"rect",
             {{"anchorMin", {1, 0}}, {"anchorMax", {1, 1}}, {"pivot", {1, 0.5}}, {"sizeDelta", {width, -4}}}},
            {"components", components},
            {"children", children}};
}

// The sane scene, built anew on each call so that a caller may change its copy. Positions, widths
// and colours here are tied to the constants above and to the pixels RunFrames() reads.
nlohmann::json Document() {
    // A reference to a component names both the object and the component type. The slider's
    // fillRect below is given as a bare path from the roots instead.
    const nlohmann::json camera = {{"object", "SubjectCamera"}, {"type", "engine.Camera"}};
    // Becomes the slider's only child. The slider finds it by the path "Subject/Slider/Fill", so
    // the names on that path must change together.
    const nlohmann::json fill = {
        {"name", "Fill"},
        {"rect", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}}},
        {"components", {Component("UIImage", {{"color", {1, 1, 0, 1}}})}}};
    // The camera rects are fractions of the screen: 0.5 puts the seam at x = 40. The reference
    // camera has a culling mask of 0, so it clears its half and draws no objects; the magenta
    // world canvas therefore shows through the subject camera alone. The widths of the subject's
    // children differ on purpose of the probes: only Image reaches as far left as x = 50.
    return {
        {"objects",
         {{{"name", "Events"}, {"components", {Component("EventSystem")}}},
          {{"name", "ReferenceCamera"},
           {"components",
            {Component("Camera",
                       {{"rect", {0, 0, 0.5, 1}}, {"backgroundColor", {0, 0, 1, 1}}, {"cullingMask", 0}})}}},
          {{"name", "Reference"},
           {"components",
            {Component("Canvas", {{"sortingOrder", 10}}), Component("GraphicRaycaster"),
             Component("CanvasScaler")}},
           {"children",
            {{{"name", "Button"},
              {"rect",
               {{"anchorMin", {0, 0}},
                {"anchorMax", {0, 0}},
                {"pivot", {0, 0}},
                {"anchoredPosition", {8, 8}},
                {"sizeDelta", {16, 16}}}},
              {"components", {Component("UIImage", {{"color", {1, 0, 0, 1}}})}}}}}},
          {{"name", "SubjectCamera"},
           {"components",
            {Component("Camera",
                       {{"rect", {0.5, 0, 0.5, 1}}, {"backgroundColor", {0, 1, 0, 1}}, {"depth", 1}})}}},
          {{"name", "Subject"},
           {"components",
            {Component("Canvas", {{"renderMode", 1}, {"worldCamera", camera}, {"planeDistance", 10}}),
             Component("GraphicRaycaster"), Component("CanvasScaler")}},
           {"children",
            {SubjectChild("Image", {Component("UIImage", {{"color", {1, 1, 1, 1}}})}, 30),
             SubjectChild("Filled", {Component("UIImage", {{"type", 3}, {"fillAmount", 0.7}})}, 24),
             SubjectChild("Label", {Component("Text", {{"text", "Hello"}, {"color", {0, 0, 0, 1}}})}, 28),
             SubjectChild("Zeph", {Component("ZephText", {{"text", "Zeph"}, {"fontSize", 10}})}, 26),
             SubjectChild("Slider",
                          {Component("UIImage", {{"color", {0.5, 0.5, 0.5, 1}}}),
                           Component("Slider", {{"value", 0.5}, {"fillRect", "Subject/Slider/Fill"}})},
                          20, {fill})}}},
          {{"name", "World"},
           {"rect", {{"anchoredPosition", {-4.5, 0, 10}}, {"sizeDelta", {2, 2}}}},
           {"components", {Component("Canvas", {{"renderMode", 2}}), Component("GraphicRaycaster")}},
           {"children",
            {{{"name", "Panel"},
              {"rect", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}}},
              {"components", {Component("UIImage", {{"color", {1, 0, 1, 1}}})}}}}}}}}};
}

// Where a case puts its value: a component's field, or the "rect" or "transform" block.
struct HostileCase {
    // Also the suffix of the test's name, so it must be unique in the table and made of letters
    // and digits that googletest accepts.
    const char* name;
    const char* object;  // a path of names from the document's roots
    // Written without the "engine." prefix, which WithValue() adds when it looks for the type.
    const char* component;
    // The same word can mean two places: "rect" as a field of "Camera" is the camera's viewport,
    // while "rect" as the component is the object's layout block.
    const char* field;
    // Kept as JSON so that one table can hold integers, doubles, arrays and strings, each reaching
    // the loader with its own type.
    nlohmann::json value;
    bool refused;  // the document is refused when it loads
    // Other fields of the same component or block that the value needs to matter.
    nlohmann::json with = nlohmann::json::object();
};

// googletest calls this to describe a row in its output; without it the row would be printed as
// raw bytes.
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// Walks the path one name at a time and returns a reference into the document itself, so what the
// caller writes there changes the document. Among siblings of the same name the first one wins.
nlohmann::json& ObjectAt(nlohmann::json& document, const std::string& path) {
    nlohmann::json* objects = &document["objects"];
    size_t start = 0;
    while (true) {
        // The last name has no slash after it, so find() gives npos and min() cuts that to the
        // length. For "Subject/Image" the ends are 7 and then 13, which is the size and stops the
        // walk.
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        // Reading a key through a const object requires the key to exist, so every object in
        // Document() must have a name.
        auto found = std::find_if(objects->begin(), objects->end(),
                                  [&name](const nlohmann::json& object) { return object["name"] == name; });
        // WithValue() runs before the test's try block, so a mistyped path fails the row with this
        // message and cannot pass for a refusal.
        if (found == objects->end()) {
            throw std::invalid_argument("no object " + path);
        }
        if (end == path.size()) {
            return *found;
        }
        // An object without children gets a null entry here. Iterating null finds nothing, so a
        // path that goes below a leaf ends in the throw above.
        objects = &(*found)["children"];
        start = end + 1;
    }
}

// Returns a sane document that differs in the row's field and its companions in c.with, and
// nowhere else.
nlohmann::json WithValue(const HostileCase& c) {
    nlohmann::json document = Document();
    nlohmann::json& object = ObjectAt(document, c.object);
    const std::string component = c.component;
    const auto set = [&c](nlohmann::json& fields) {
        // update() throws unless it is given an object, which is why c.with defaults to an empty
        // one. The row's own value is written afterwards, so it wins if both name the same field.
        fields.update(c.with);
        fields[c.field] = c.value;
    };
    // These two blocks sit on the object, beside its component list. Document() writes no
    // "transform" block, so the lookup inserts a null that update() turns into an object; fields
    // already in a "rect" block stay as they are.
    if (component == "rect" || component == "transform") {
        set(object[component]);
        return document;
    }
    for (nlohmann::json& entry : object["components"]) {
        // Picked by type and not by position, as an object such as Slider carries a UIImage before
        // its Slider.
        if (entry["type"] == "engine." + component) {
            set(entry["fields"]);
            return document;
        }
    }
    // Without this failure a row naming an absent component would compare the sane scene with
    // itself and pass.
    ADD_FAILURE() << c.object << " has no " << component;
    return document;
}

// What the reference half shows and does after a few frames of a document.
struct Observed {
    // Row after row from y = 0, 40 * 40 = 1600 pixels, so two runs can be compared as whole lists.
    std::vector<engine::Color32> leftHalf;
    // Checked for the sane run alone, to prove that the scene shows what the comparison relies on.
    // A hostile value may change all three.
    engine::Color32 subjectBackground, subjectImage, subjectWorld;
    // Whether anything of the subject canvas is drawn, and hit, at kSubjectCanvasPoint.
    bool subjectDrawn = false, subjectHit = false;
    std::string topHit;
    int clicks = 0;
};

// Plays one document from loading to the last tap. An exception from loading is not caught here,
// so a row that is not marked as refused fails if its document does not load.
Observed RunFrames(const nlohmann::json& document) {
    keel::test::TestWorld world;
    // Set before the scene is loaded and before any frame, so that layout and viewports work with
    // the size the pixel constants assume.
    world->GetScreen().SetResolution(kWidth, kHeight);
    engine::SceneDocument::Instantiate(world.world(), document);
    engine::SceneObject* button = world->Find("Reference/Button");
    // The counter is a type of this test, so it is added by hand after loading. The reference
    // stays in use until the taps are done, while the world still owns the button.
    auto& counter = button->AddComponent<ClickCounter>();
    // The scene gets three frames to lay out and draw before anything is asked of it.
    world.Frames(3, 1.0 / 30.0);
    auto* events = world->Find("Events")->GetComponent<engine::EventSystem>();
    Observed observed;
    const std::vector<engine::RaycastResult> hits = events->RaycastAll(kButtonCentre);
    observed.topHit = hits.empty() ? "" : hits.front().object->GetName();
    // The hits are not looked at: what counts is that a ray cast through the subject camera comes
    // back, whatever the row did to that camera.
    events->RaycastAll(kSubjectPoint);
    observed.subjectHit = !events->RaycastAll(kSubjectCanvasPoint).empty();
    // The subject half is tapped first, so the button's click also shows that input still works
    // after a tap on the hostile side. Press and release each get a frame, which makes seven
    // frames in all before the picture is read.
    for (const engine::Vector2& point : {kSubjectPoint, kButtonCentre}) {
        events->PointerDown(0, point);
        world.Frame(1.0 / 30.0);
        events->PointerUp(0, point);
        world.Frame(1.0 / 30.0);
    }
    observed.clicks = counter.clicks;
    const engine::Image& frame = world->Framebuffer();
    // x = 45 lies between the seam at 40 and Image at 50, and y = 5 is well below the world
    // canvas, so the camera's clear colour is expected.
    observed.subjectBackground = frame.GetPixel(45, 5);
    observed.subjectWorld = frame.GetPixel(44, 20);
    // Image starts at x = 50 and the next widest child, Label, at 80 - 28 = 52, so at 51 nothing
    // but Image covers the background.
    observed.subjectImage = frame.GetPixel(51, 5);
    const engine::Color32 atCanvasPoint = frame.GetPixel(70, 20);
    // Green is the subject camera's clear colour. Black counts as undrawn too, for rows such as
    // RectZeroSize that can leave the camera without any pixels to clear.
    observed.subjectDrawn = atCanvasPoint != kGreen && atCanvasPoint != kBlack;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth / 2; ++x) {
            observed.leftHalf.push_back(frame.GetPixel(x, y));
        }
    }
    return observed;
}

class HostileDocumentTest : public ::testing::TestWithParam<HostileCase> {};

// Follows one of two paths by c.refused: the refusal is judged by its exception, and a document
// that loads is judged against the sane run.
TEST_P(HostileDocumentTest, IsRefusedOrLeavesTheRestOfTheScreenAsItWas) {
    const HostileCase& c = GetParam();
    const nlohmann::json document = WithValue(c);
    if (c.refused) {
        keel::test::TestWorld world;
        // Loading must fail with an engine::Exception. Another exception type is not caught here
        // and fails the test as well.
        try {
            engine::SceneDocument::Instantiate(world.world(), document);
            ADD_FAILURE() << "the document loaded";
        } catch (const engine::Exception& error) {
            // The message has to name the object at fault, by the last part of its path:
            // "Subject/Image" gives "Image". For "Subject" rfind() returns npos, and adding 1
            // wraps to 0, which keeps the whole name.
            const std::string object = c.object;
            const std::string name = object.substr(object.rfind('/') + 1);
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
        return;
    }
    // The assertions on the sane run come first and stop the test, because comparing against a
    // scene that drew nothing would prove nothing.
    const Observed sane = RunFrames(Document());
    ASSERT_EQ(sane.subjectBackground, kGreen) << "the subject camera cleared its half";
    ASSERT_EQ(sane.subjectImage, kWhite) << "the subject canvas drew";
    ASSERT_EQ(sane.subjectWorld, kMagenta) << "the subject camera drew the world canvas";
    ASSERT_EQ(sane.topHit, "Button");
    ASSERT_EQ(sane.clicks, 1);
    const Observed hostile = RunFrames(document);
    EXPECT_EQ(hostile.topHit, "Button");
    EXPECT_EQ(hostile.clicks, 1);
    // Compared as a plain truth value, so a failure prints the message and not the pixels of both
    // lists.
    EXPECT_TRUE(hostile.leftHalf == sane.leftHalf) << "the reference half drew differently";
    // Neither value is fixed in advance. A row may make the canvas vanish at this point, but then
    // the ray cast must miss it as well; drawn without a hit, or hit without being drawn, fails.
    EXPECT_EQ(hostile.subjectHit, hostile.subjectDrawn) << "a tap finds what is drawn, and only that";
}

// Fits in a float, whose largest value is about 3.4e38, but its square does not: products in the
// layout or the matrices can overflow to infinity.
const double kHuge = 1e30;
// Goes into the "with" of rows whose value is meant for an orthographic camera, as Document()
// leaves that field unset.
const nlohmann::json kOrthographic = {{"orthographic", true}};
// A finite double that no float can hold. The loader is expected to refuse it just as it refuses a
// NaN.
const double kBeyondFloat = 1e39;
// Held in 64 bits so that kIntMax + 1 in the table is 2147483648 and not an overflow.
const int64_t kIntMax = std::numeric_limits<int32_t>::max();
const int64_t kIntMin = std::numeric_limits<int32_t>::min();

// Mixes Latin words, a Chinese character and markup: 16 code points a round, tags included, so
// 320000 in all.
std::string LongText() {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "word 字 <b>x</b> ";
    }
    return text;
}

// The last flag follows one rule: a number the field's type cannot hold is refused, which here
// means NaN, 1e39 for a float, and kIntMax + 1 or 1e300 for an integer. Values that fit the type
// but make no sense, such as a zero scale, a negative size or an unknown enumeration number, must
// load and run. A new row needs its flag chosen the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileDocumentTest,
    ::testing::Values(
        // Camera.
        HostileCase{"FieldOfViewZero", "SubjectCamera", "Camera", "fieldOfView", 0, false},
        HostileCase{"FieldOfView180", "SubjectCamera", "Camera", "fieldOfView", 180, false},
        HostileCase{"FieldOfViewHuge", "SubjectCamera", "Camera", "fieldOfView", 1e9, false},
        HostileCase{"FieldOfViewNegative", "SubjectCamera", "Camera", "fieldOfView", -60, false},
        HostileCase{"FieldOfViewNaN", "SubjectCamera", "Camera", "fieldOfView", kNaN, true},
        HostileCase{"FieldOfViewBeyondFloat", "SubjectCamera", "Camera", "fieldOfView", kBeyondFloat, true},
        HostileCase{"NearIsFar", "SubjectCamera", "Camera", "nearClipPlane", 1000, false},
        HostileCase{"NearZero", "SubjectCamera", "Camera", "nearClipPlane", 0, false},
        HostileCase{"NearNegative", "SubjectCamera", "Camera", "nearClipPlane", -5, false},
        HostileCase{"FarHuge", "SubjectCamera", "Camera", "farClipPlane", kHuge, false},
        HostileCase{"OrthographicSizeZero", "SubjectCamera", "Camera", "orthographicSize", 0, false,
                    kOrthographic},
        HostileCase{"OrthographicSizeNegative", "SubjectCamera", "Camera", "orthographicSize", -5, false,
                    kOrthographic},
        HostileCase{"OrthographicSizeHuge", "SubjectCamera", "Camera", "orthographicSize", kHuge, false,
                    kOrthographic},
        HostileCase{"OrthographicNearIsFar", "SubjectCamera", "Camera", "nearClipPlane", 1000, false,
                    kOrthographic},
        HostileCase{"OrthographicNearNegative", "SubjectCamera", "Camera", "farClipPlane", -1000, false,
                    kOrthographic},
        HostileCase{"RectNaN", "SubjectCamera", "Camera", "rect", {kNaN, 0, 0.5, 1}, true},
        HostileCase{"RectZeroSize", "SubjectCamera", "Camera", "rect", {0.5, 0, 0, 0}, false},
        HostileCase{"RectNegativeSize", "SubjectCamera", "Camera", "rect", {1, 1, -0.5, -1}, false},
        HostileCase{"RectHuge", "SubjectCamera", "Camera", "rect", {0.5, 0, kHuge, kHuge}, false},
        HostileCase{"ClearFlagsOutOfRange", "SubjectCamera", "Camera", "clearFlags", kIntMin, false},
        HostileCase{"DepthHuge", "SubjectCamera", "Camera", "depth", -kHuge, false},
        // Canvas.
        HostileCase{"PlaneDistanceZero", "Subject", "Canvas", "planeDistance", 0, false},
        HostileCase{"PlaneDistanceNegative", "Subject", "Canvas", "planeDistance", -10, false},
        HostileCase{"PlaneDistanceHuge", "Subject", "Canvas", "planeDistance", kHuge, false},
        HostileCase{"PlaneDistanceNaN", "Subject", "Canvas", "planeDistance", kNaN, true},
        HostileCase{"SortingOrderMax", "Subject", "Canvas", "sortingOrder", kIntMax, false},
        HostileCase{"SortingOrderMin", "Subject", "Canvas", "sortingOrder", kIntMin, false},
        HostileCase{"SortingOrderBeyondInt", "Subject", "Canvas", "sortingOrder", kIntMax + 1, true},
        HostileCase{"RenderModeOutOfRange", "Subject", "Canvas", "renderMode", 7, false},
        HostileCase{"RenderModeNegative", "Subject", "Canvas", "renderMode", kIntMin, false},
        HostileCase{"RenderModeFraction", "Subject", "Canvas", "renderMode", 1e300, true},
        // CanvasScaler.
        HostileCase{"ScaleFactorZero", "Subject", "CanvasScaler", "scaleFactor", 0, false},
        HostileCase{"ScaleFactorNegative", "Subject", "CanvasScaler", "scaleFactor", -2, false},
        HostileCase{"ScaleFactorTiny", "Subject", "CanvasScaler", "scaleFactor", 1e-30, false},
        HostileCase{"ScaleFactorHuge", "Subject", "CanvasScaler", "scaleFactor", kHuge, false},
        HostileCase{"ScaleFactorNaN", "Subject", "CanvasScaler", "scaleFactor", kNaN, true},
        HostileCase{
            "ReferenceResolutionZero", "Subject", "CanvasScaler", "referenceResolution", {0, 0}, false},
        HostileCase{"ReferenceResolutionTiny",
                    "Subject",
                    "CanvasScaler",
                    "referenceResolution",
                    {1e-30, 1e-30},
                    false},
        HostileCase{"ScaleModeOutOfRange", "Subject", "CanvasScaler", "uiScaleMode", 9, false},
        HostileCase{"MatchModeOutOfRange", "Subject", "CanvasScaler", "screenMatchMode", -3, false},
        HostileCase{"MatchNaN", "Subject", "CanvasScaler", "matchWidthOrHeight", kNaN, true},
        HostileCase{"MatchHuge", "Subject", "CanvasScaler", "matchWidthOrHeight", kHuge, false},
        // RectTransform and Transform.
        HostileCase{"SizeDeltaHuge", "Subject/Image", "rect", "sizeDelta", {kHuge, kHuge}, false},
        HostileCase{"SizeDeltaNegativeHuge", "Subject/Image", "rect", "sizeDelta", {-kHuge, -kHuge}, false},
        HostileCase{"SizeDeltaNaN", "Subject/Image", "rect", "sizeDelta", {kNaN, 0}, true},
        HostileCase{"AnchorsHuge", "Subject/Image", "rect", "anchorMax", {kHuge, kHuge}, false},
        HostileCase{"PivotHuge", "Subject/Image", "rect", "pivot", {kHuge, -kHuge}, false},
        HostileCase{"PositionHuge", "Subject/Image", "rect", "anchoredPosition", {kHuge, kHuge}, false},
        HostileCase{"ScaleHuge", "Subject/Image", "transform", "scale", {kHuge, kHuge, kHuge}, false},
        HostileCase{"ScaleZero", "Subject/Image", "transform", "scale", {0, 0, 0}, false},
        HostileCase{"EulerHuge", "Subject/Image", "transform", "euler", {kHuge, 0, kHuge}, false},
        HostileCase{"EulerNaN", "Subject/Image", "transform", "euler", {kNaN, 0, 0}, true},
        HostileCase{"RotationZero", "Subject/Image", "transform", "rotation", {0, 0, 0, 0}, false},
        HostileCase{"RotationHuge", "Subject/Image", "transform", "rotation", {kHuge, kHuge, 0, 0}, false},
        HostileCase{"CameraScaleZero", "SubjectCamera", "transform", "scale", {0, 0, 0}, false},
        HostileCase{"CanvasScaleHuge", "Subject", "transform", "scale", {kHuge, kHuge, kHuge}, false},
        // Text.
        HostileCase{"TextFontSizeZero", "Subject/Label", "Text", "fontSize", 0, false},
        HostileCase{"TextFontSizeNegative", "Subject/Label", "Text", "fontSize", -20, false},
        HostileCase{"TextFontSizeHuge", "Subject/Label", "Text", "fontSize", kIntMax, false},
        HostileCase{"TextLineSpacingHuge", "Subject/Label", "Text", "lineSpacing", kHuge, false},
        HostileCase{"TextLineSpacingNegative", "Subject/Label", "Text", "lineSpacing", -kHuge, false},
        HostileCase{"TextLineSpacingNaN", "Subject/Label", "Text", "lineSpacing", kNaN, true},
        HostileCase{"TextAlignmentOutOfRange", "Subject/Label", "Text", "alignment", kIntMax, false},
        HostileCase{"TextStyleOutOfRange", "Subject/Label", "Text", "fontStyle", kIntMin, false},
        HostileCase{"TextOverflowOutOfRange", "Subject/Label", "Text", "horizontalOverflow", 5, false},
        HostileCase{"TextVerticalOverflowOutOfRange", "Subject/Label", "Text", "verticalOverflow", -1, false},
        HostileCase{"TextVeryLong", "Subject/Label", "Text", "text", LongText(), false},
        HostileCase{"TextDeepMarkup", "Subject/Label", "Text", "text", std::string(100000, '<') + "b>",
                    false},
        // ZephText.
        HostileCase{"ZephFontSizeZero", "Subject/Zeph", "ZephText", "fontSize", 0, false},
        HostileCase{"ZephFontSizeNegative", "Subject/Zeph", "ZephText", "fontSize", kIntMin, false},
        HostileCase{"ZephFontSizeHuge", "Subject/Zeph", "ZephText", "fontSize", kIntMax, false},
        HostileCase{"ZephAlignmentOutOfRange", "Subject/Zeph", "ZephText", "alignment", kIntMin, false},
        HostileCase{"ZephVeryLong", "Subject/Zeph", "ZephText", "text", LongText(), false},
        // UIImage.
        HostileCase{"ImageTypeOutOfRange", "Subject/Image", "UIImage", "type", kIntMax, false},
        HostileCase{"ImageFilledFillAmountNaN", "Subject/Filled", "UIImage", "fillAmount", kNaN, true},
        HostileCase{"ImageFillMethodOutOfRange", "Subject/Filled", "UIImage", "fillMethod", kIntMin, false},
        HostileCase{"ImageFillOriginOutOfRange", "Subject/Filled", "UIImage", "fillOrigin", kIntMin, false},
        HostileCase{"ImageFillAmountHuge", "Subject/Filled", "UIImage", "fillAmount", -kHuge, false},
        // Slider.
        HostileCase{"SliderMinAboveMax", "Subject/Slider", "Slider", "minValue", 5, false},
        HostileCase{"SliderRangeHuge", "Subject/Slider", "Slider", "maxValue", 3e38, false},
        HostileCase{"SliderValueNaN", "Subject/Slider", "Slider", "value", kNaN, true},
        HostileCase{"SliderValueHuge", "Subject/Slider", "Slider", "value", -3e38, false},
        HostileCase{"SliderDirectionOutOfRange", "Subject/Slider", "Slider", "direction", kIntMin, false}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
