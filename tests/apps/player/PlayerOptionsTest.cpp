/*
 * Checks the player's command line flags for screen size, capture and scripted input. ParseWith
 * puts a package argument in front of the flags under test and hands them to PlayerOptions::Parse,
 * which returns the filled options or throws UsageError. One test reads back accepted values; the
 * other runs a table of refused ones and looks for a telling part of each message.
 */
#include "apps/player/PlayerOptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keel::player {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

PlayerOptions ParseWith(std::vector<std::string> flags) {
    flags.insert(flags.begin(), {"--package", "pkg"});
    return PlayerOptions::Parse(flags);
}

TEST(PlayerOptionsTest, ScreenAndCaptureFlags) {
    const PlayerOptions options =
        ParseWith({"--resolution", "1024x768", "--safe-area", "100,0,924,768", "--screenshot", "shot.png",
                   "--capture-at", "0,0.5,2", "--capture-dir", "caps", "--contact-sheet", "sheet.png",
                   "--input", "in.json", "--headless"});
    // Checked fatally because the next line dereferences the optional.
    ASSERT_TRUE(options.resolution);
    EXPECT_EQ(*options.resolution, (std::pair<int32_t, int32_t>{1024, 768}));
    EXPECT_EQ(*options.safeArea, (engine::ScreenRect{100, 0, 924, 768}));
    EXPECT_EQ(*options.screenshot, "shot.png");
    EXPECT_THAT(options.captureAt, ElementsAre(0.0, 0.5, 2.0));
    EXPECT_EQ(*options.captureDir, "caps");
    EXPECT_EQ(*options.contactSheet, "sheet.png");
    EXPECT_EQ(*options.inputFile, "in.json");
    // A contact sheet alone is enough output for a capture; no capture folder is needed beside it.
    EXPECT_EQ(ParseWith({"--capture-every", "0.25", "--contact-sheet", "s.png"}).captureEvery, 0.25);
}

TEST(PlayerOptionsTest, BadScreenAndCaptureValuesAreUsageErrors) {
    // Some cases depend on more than one flag. A safe area is measured against the chosen
    // resolution, or 1920x1080 when none is given: 1000 + 1000 = 2000 runs past 1920, and height
    // 361 past 360. "nan" and "inf" are refused by the range check, not as text that is no number.
    // Capture times need an output, and an output needs capture times.
    const struct {
        std::vector<std::string> flags;
        const char* mentions;
    } cases[] = {
        {{"--resolution", "1024"}, "expected WxH"},
        {{"--resolution", "1024x768x2"}, "expected WxH"},
        {{"--resolution", "0x768"}, "1 to 8192"},
        {{"--resolution", "9000x100"}, "1 to 8192"},
        {{"--resolution", "axb"}, "not a number"},
        {{"--safe-area", "1,2,3"}, "expected X,Y,W,H"},
        {{"--safe-area", "-1,0,10,10"}, "0 or more"},
        {{"--safe-area", "0,0,0,10"}, "positive"},
        {{"--safe-area", "nan,0,10,10"}, "0 or more"},
        {{"--safe-area", "1000,0,1000,1080"}, "within the 1920x1080 screen"},
        {{"--resolution", "640x360", "--safe-area", "0,0,640,361"}, "within the 640x360 screen"},
        {{"--capture-at", "1,0.5", "--capture-dir", "d"}, "ascending"},
        {{"--capture-at", "1,,2", "--capture-dir", "d"}, "not a number"},
        {{"--capture-at", "-1", "--capture-dir", "d"}, "0 or more"},
        {{"--capture-every", "0", "--capture-dir", "d"}, "more than 0"},
        {{"--capture-every", "inf", "--capture-dir", "d"}, "0 or more"},
        {{"--capture-every", "1", "--capture-at", "2", "--capture-dir", "d"}, "cannot be used together"},
        {{"--capture-every", "1"}, "need --capture-dir DIR or --contact-sheet"},
        {{"--contact-sheet", "s.png"}, "need --capture-at or --capture-every"},
        {{"--capture-dir", "d"}, "need --capture-at or --capture-every"},
        {{"--screenshot", ""}, "--screenshot needs a path"},
        {{"--input"}, "--input needs a value"},
    };
    for (const auto& c : cases) {
        // A plain EXPECT_THROW could not look at the message. Reaching ADD_FAILURE means the flags
        // were accepted, and an exception of another type leaves the loop and fails the test.
        try {
            ParseWith(c.flags);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.flags);
        } catch (const UsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.mentions)) << ::testing::PrintToString(c.flags);
        }
    }
}

}  // namespace
}  // namespace keel::player
