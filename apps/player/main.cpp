#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "apps/player/Player.h"
#include "apps/player/PlayerOptions.h"

// Exit status: 0 for a normal stop or quit (and for --help, which prints the usage on standard
// output), 2 for a bad command line, 1 for a package or folder that cannot be used; every failure
// is one line on standard error.
int main(int argc, char** argv) {
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        keel::player::PlayerOptions options = keel::player::PlayerOptions::Parse(arguments);
        if (options.help) {
            std::printf("%s\n", keel::player::PlayerOptions::Usage());
            return 0;
        }
        keel::player::Player player(std::move(options));
        return player.Run();
    } catch (const keel::player::UsageError& error) {
        std::fprintf(stderr, "keel-player: %s\n%s\n", error.what(), keel::player::PlayerOptions::Usage());
        return 2;
    } catch (const std::exception& error) {
        const std::string message = error.what();
        std::fprintf(stderr, "keel-player: %s\n", message.substr(0, message.find('\n')).c_str());
        return 1;
    }
}
