#include "apps/player/PlayerOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace keel::player {

namespace {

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
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw UsageError("--set: expected KEY=INT, got '" + text + "'");
    }
    return {text.substr(0, equals), ParseNumber<int32_t>("--set " + text.substr(0, equals), text.substr(equals + 1))};
}

bool IsHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : m_arguments(arguments) {}
    bool Done() const { return m_next >= m_arguments.size(); }
    const std::string& Next() { return m_arguments[m_next++]; }
    const std::string& ValueOf(const std::string& flag) {
        if (Done()) {
            throw UsageError(flag + " needs a value");
        }
        return Next();
    }
    std::filesystem::path PathOf(const std::string& flag) {
        const std::string& path = ValueOf(flag);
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
            options.settings.push_back(ParseSetting(reader.ValueOf(flag)));
        } else if (flag == "--frames") {
            options.frames = ParseNumber<int64_t>(flag, reader.ValueOf(flag));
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
        } else {
            throw UsageError("unknown flag '" + flag + "'");
        }
    }
    if (options.package.empty()) {
        throw UsageError("--package DIR is required");
    }
    if (options.frames && options.seconds) {
        throw UsageError("--frames and --seconds cannot be used together");
    }
    return options;
}

const char* PlayerOptions::Usage() {
    return "usage: keel-player --package DIR [--data DIR] [--platform NAME] [--app-version V] "
           "[--set KEY=INT]... [--frames N | --seconds S] [--until started] [--headless] [--log FILE] "
           "[--confirm-dialogs] | --help";
}

}  // namespace keel::player
