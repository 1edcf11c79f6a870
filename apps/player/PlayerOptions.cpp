/*
 * Converts the argument list into a PlayerOptions, or throws UsageError with a message that names
 * the flag. Small parsers each check one value's form and range, and ArgumentReader hands out
 * flags and their values in order. Parse fills the options in a single pass and checks rules that
 * span several flags only afterwards, so flags may come in any order. Code that runs later relies
 * on these checks: capture times ascend, intervals are positive and a safe area fits its screen.
 */
#include "apps/player/PlayerOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/host/Screen.h"
#include "platform/raster/Png.h"

namespace keel::player {

namespace {

// The whole text must be one number: from_chars stops at the first character it cannot use, so
// "12px" fails the end test. Empty text, a leading space or plus sign and a value too large for
// the type are refused as well. For floating types "inf" and "nan" do parse, so callers must test
// for finite values.
template <class Number>
Number ParseNumber(const std::string& flag, const std::string& text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw UsageError(flag + ": '" + text + "' is not a number");
    }
    return value;
}

std::pair<std::string, int32_t> ParseSetting(const std::string& text) {
    // Splits at the first equals sign, so "a=b=3" gives the key "a" and the value "b=3", which
    // then fails as a number. An empty key is refused here.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw UsageError("--set: expected KEY=INT, got '" + text + "'");
    }
    return {text.substr(0, equals),
            ParseNumber<int32_t>("--set " + text.substr(0, equals), text.substr(equals + 1))};
}

// Keeps empty pieces, so "1,,2" gives three parts and the middle one is later refused as a number.
// Empty text gives one empty part, so the result has at least one element.
std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

double ParseSeconds(const std::string& flag, const std::string& text) {
    const double seconds = ParseNumber<double>(flag, text);
    if (!std::isfinite(seconds) || seconds < 0.0) {
        throw UsageError(flag + ": expected a time of 0 or more seconds, got '" + text + "'");
    }
    return seconds;
}

std::pair<int32_t, int32_t> ParseResolution(const std::string& text) {
    const std::vector<std::string> sides = SplitList(text, 'x');
    // The separator is a lower-case x, so "1920X1080" comes back as one part and is refused.
    if (sides.size() != 2) {
        throw UsageError("--resolution: expected WxH, got '" + text + "'");
    }
    const auto width = ParseNumber<int32_t>("--resolution", sides[0]);
    const auto height = ParseNumber<int32_t>("--resolution", sides[1]);
    // The screen can be saved as a PNG, so its sides are held to what the PNG code accepts.
    constexpr auto kMaxSide = static_cast<int32_t>(engine::kMaxPngSide);
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        throw UsageError("--resolution: each side must be 1 to " + std::to_string(kMaxSide) +
                         " pixels, got '" + text + "'");
    }
    return {width, height};
}

engine::ScreenRect ParseSafeArea(const std::string& text) {
    const std::vector<std::string> parts = SplitList(text, ',');
    if (parts.size() != 4) {
        throw UsageError("--safe-area: expected X,Y,W,H, got '" + text + "'");
    }
    std::vector<float> values;
    for (const std::string& part : parts) {
        values.push_back(ParseNumber<float>("--safe-area", part));
        // NaN needs the finite test, since it would pass the comparison with 0.
        if (!std::isfinite(values.back()) || values.back() < 0.0f) {
            throw UsageError("--safe-area: expected numbers of 0 or more, got '" + text + "'");
        }
    }
    // An offset of 0 is fine, but an area with no width or height is not, so the last two values
    // get a stricter test.
    if (values[2] <= 0.0f || values[3] <= 0.0f) {
        throw UsageError("--safe-area: the width and height must be positive, got '" + text + "'");
    }
    return {values[0], values[1], values[2], values[3]};
}

std::vector<double> ParseCaptureTimes(const std::string& text) {
    std::vector<double> times;
    for (const std::string& part : SplitList(text, ',')) {
        times.push_back(ParseSeconds("--capture-at", part));
        // Each time is compared with the one before it, so equal times are refused too: "1,1"
        // fails. FrameCapture walks the list with one index and needs this order.
        if (times.size() > 1 && times.back() <= times[times.size() - 2]) {
            throw UsageError("--capture-at: the times must be ascending, got '" + text + "'");
        }
    }
    return times;
}

// Must run after all flags are read, because --resolution may follow --safe-area. Without a
// resolution the area is measured against the size of a default Screen.
void CheckScreen(const PlayerOptions& options) {
    if (!options.safeArea) {
        return;
    }
    const engine::Screen defaults;
    const auto [width, height] = options.resolution.value_or(std::pair{defaults.Width(), defaults.Height()});
    const engine::ScreenRect& area = *options.safeArea;
    // Touching the edge is allowed: 0,0,1920,1080 fits a 1920x1080 screen exactly. The offsets are
    // already known to be 0 or more, so only the far edges are tested.
    if (area.x + area.width > static_cast<float>(width) ||
        area.y + area.height > static_cast<float>(height)) {
        throw UsageError("--safe-area: the area must lie within the " + std::to_string(width) + "x" +
                         std::to_string(height) + " screen");
    }
}

// A capture needs both a schedule and a destination, and exactly one kind of schedule. Either half
// alone is refused, so a run does not end with nothing to show for its flags. --screenshot has no
// part in this, as it is taken once at the end.
void CheckCaptures(const PlayerOptions& options) {
    const bool timed = !options.captureAt.empty() || options.captureEvery;
    if (!options.captureAt.empty() && options.captureEvery) {
        throw UsageError("--capture-at and --capture-every cannot be used together");
    }
    if (timed && !options.captureDir && !options.contactSheet) {
        throw UsageError("--capture-at and --capture-every need --capture-dir DIR or --contact-sheet FILE");
    }
    if (!timed && (options.captureDir || options.contactSheet)) {
        throw UsageError("--capture-dir and --contact-sheet need --capture-at or --capture-every");
    }
}

bool IsHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

// A cursor over the arguments, shared by the flag loop and the value lookups so that a value is
// not read again as a flag. It holds a reference, so the list must outlive it.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : m_arguments(arguments) {}
    bool Done() const { return m_next >= m_arguments.size(); }
    // Does not check the end; call it only when Done is false, as Parse and ValueOf do.
    const std::string& Next() { return m_arguments[m_next++]; }
    // Takes the next argument whatever it looks like: in "--log --headless" the second word
    // becomes the log's path.
    const std::string& ValueOf(const std::string& flag) {
        if (Done()) {
            throw UsageError(flag + " needs a value");
        }
        return Next();
    }
    std::filesystem::path PathOf(const std::string& flag) {
        const std::string& path = ValueOf(flag);
        // An empty path is refused here because later code could not tell it from one that was not
        // given; the --package test below relies on emptiness.
        if (path.empty()) {
            throw UsageError(flag + " needs a path, not an empty text");
        }
        return path;
    }

private:
    const std::vector<std::string>& m_arguments;
    size_t m_next = 0;
};

}  // namespace

PlayerOptions PlayerOptions::Parse(const std::vector<std::string>& arguments) {
    PlayerOptions options;
    // Help wins from any position and before anything else is parsed, so it works beside a bad
    // flag or without --package. The caller must look at help first, as the other options keep
    // their defaults.
    if (std::find_if(arguments.begin(), arguments.end(), IsHelp) != arguments.end()) {
        options.help = true;
        return options;
    }
    ArgumentReader reader(arguments);
    while (!reader.Done()) {
        const std::string flag = reader.Next();
        if (flag == "--package") {
            options.package = reader.PathOf(flag);
        } else if (flag == "--data") {
            options.overrides.dataFolder = reader.PathOf(flag);
        } else if (flag == "--platform") {
            options.overrides.platform = reader.ValueOf(flag);
        } else if (flag == "--app-version") {
            options.overrides.version = reader.ValueOf(flag);
        } else if (flag == "--set") {
            // The one flag that accumulates; repeating another flag that takes a value replaces
            // the earlier one.
            options.settings.push_back(ParseSetting(reader.ValueOf(flag)));
        } else if (flag == "--frames") {
            options.frames = ParseNumber<int64_t>(flag, reader.ValueOf(flag));
            // 0 is a valid count, for a run that only loads the scene and stops.
            if (*options.frames < 0) {
                throw UsageError("--frames: the count cannot be negative");
            }
        } else if (flag == "--seconds") {
            options.seconds = ParseNumber<double>(flag, reader.ValueOf(flag));
            if (!std::isfinite(*options.seconds) || *options.seconds < 0.0) {
                throw UsageError("--seconds: expected a duration of 0 or more");
            }
        } else if (flag == "--headless") {
            options.headless = true;
        } else if (flag == "--until") {
            const std::string& condition = reader.ValueOf(flag);
            if (condition != "started") {
                throw UsageError("--until: the only condition is 'started', got '" + condition + "'");
            }
            options.untilStarted = true;
        } else if (flag == "--confirm-dialogs") {
            options.confirmDialogs = true;
        } else if (flag == "--log") {
            options.logFile = reader.PathOf(flag);
        } else if (flag == "--resolution") {
            options.resolution = ParseResolution(reader.ValueOf(flag));
        } else if (flag == "--safe-area") {
            options.safeArea = ParseSafeArea(reader.ValueOf(flag));
        } else if (flag == "--screenshot") {
            options.screenshot = reader.PathOf(flag);
        } else if (flag == "--capture-at") {
            options.captureAt = ParseCaptureTimes(reader.ValueOf(flag));
        } else if (flag == "--capture-every") {
            options.captureEvery = ParseSeconds(flag, reader.ValueOf(flag));
            // FrameCapture divides by the interval to find the next time, so 0 must not get
            // through.
            if (*options.captureEvery <= 0.0) {
                throw UsageError("--capture-every: the interval must be more than 0 seconds");
            }
        } else if (flag == "--capture-dir") {
            options.captureDir = reader.PathOf(flag);
        } else if (flag == "--contact-sheet") {
            options.contactSheet = reader.PathOf(flag);
        } else if (flag == "--input") {
            options.inputFile = reader.PathOf(flag);
        } else {
            throw UsageError("unknown flag '" + flag + "'");
        }
    }
    if (options.package.empty()) {
        throw UsageError("--package DIR is required");
    }
    // ShouldStop looks at the frame count first and would ignore the duration, so the pair is
    // refused instead.
    if (options.frames && options.seconds) {
        throw UsageError("--frames and --seconds cannot be used together");
    }
    CheckScreen(options);
    CheckCaptures(options);
    return options;
}

// Written by hand beside Parse, so a flag added there needs adding here too.
const char* PlayerOptions::Usage() {
    return "usage: keel-player --package DIR [--data DIR] [--platform NAME] [--app-version V] "
           "[--set KEY=INT]... [--frames N | --seconds S] [--until started] [--headless] [--log FILE] "
           "[--confirm-dialogs] [--resolution WxH] [--safe-area X,Y,W,H] [--screenshot FILE] "
           "[--capture-at T1,T2,... | --capture-every S] [--capture-dir DIR] [--contact-sheet FILE] "
           "[--input FILE] | --help";
}

}  // namespace keel::player
