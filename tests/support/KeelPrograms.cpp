#include "support/KeelPrograms.h"

#include <system_error>
#include <utility>

#include "support/TestFiles.h"

namespace keel::test {

std::string KeelProgram(std::string_view name) {
    return (std::filesystem::path(KEEL_BINARY_DIR) / "bin" / name).string();
}

ProgramResult RunKeelProgram(std::string_view name, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KeelProgram(name));
    return ChildProcess::RunCapturingBoth(std::move(arguments));
}

ProgramResult RunPublish(std::vector<std::string> arguments) {
    return RunKeelProgram("keel-publish", std::move(arguments));
}

std::vector<std::string> PlayerStart::Command() const {
    std::vector<std::string> command{
        KeelProgram("keel-player"), "--package",  package, "--data", data, "--seconds",
        std::to_string(seconds),    "--headless", "--log", log};
    if (untilStarted) {
        command.insert(command.end(), {"--until", "started"});
    }
    for (const std::string& setting : settings) {
        command.insert(command.end(), {"--set", setting});
    }
    return command;
}

PlayerResult RunPlayer(const PlayerStart& start) {
    std::error_code error;
    const auto logged = std::filesystem::file_size(start.log, error);
    const std::size_t before = error ? 0 : static_cast<std::size_t>(logged);
    ChildProcess::Captured captured = ChildProcess::RunCapturingBoth(start.Command());
    PlayerResult result{captured.status, {}, std::move(captured.errors)};
    const std::string log = ReadFile(start.log);
    result.log = log.size() > before ? log.substr(before) : std::string();
    return result;
}

}  // namespace keel::test
