#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "apps/publish/BundlesCommand.h"
#include "apps/publish/MetadataCommand.h"
#include "apps/publish/MinimalCommand.h"
#include "apps/publish/ModuleCommand.h"
#include "apps/publish/PackageCommand.h"
#include "apps/publish/PatchCommand.h"
#include "apps/publish/UsageError.h"

namespace {

void PrintUsage(std::FILE* stream) {
    std::fprintf(stream, "usage:\n  %s\n  %s\n  %s\n  %s\n  %s\n  %s\n",
                 keel::publish::PackageCommand::Usage(), keel::publish::PatchCommand::Usage(),
                 keel::publish::MinimalCommand::Usage(), keel::publish::ModuleCommand::Usage(),
                 keel::publish::MetadataCommand::Usage(), keel::publish::BundlesCommand::Usage());
}

void Dispatch(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        throw keel::publish::UsageError(
            "a subcommand is required: package, patch, minimal, keygen, bundle, sign, metadata or bundles");
    }
    const std::vector<std::string> flags(arguments.begin() + 1, arguments.end());
    if (arguments.front() == "package") {
        keel::publish::PackageCommand::Run(flags);
    } else if (arguments.front() == "patch") {
        keel::publish::PatchCommand::Run(flags);
    } else if (arguments.front() == "minimal") {
        keel::publish::MinimalCommand::Run(flags);
    } else if (arguments.front() == "keygen") {
        keel::publish::ModuleCommand::Keygen(flags);
    } else if (arguments.front() == "bundle") {
        keel::publish::ModuleCommand::Bundle(flags);
    } else if (arguments.front() == "sign") {
        keel::publish::ModuleCommand::Sign(flags);
    } else if (arguments.front() == "metadata") {
        keel::publish::MetadataCommand::Run(flags);
    } else if (arguments.front() == "bundles") {
        keel::publish::BundlesCommand::Run(flags);
    } else {
        throw keel::publish::UsageError("unknown subcommand '" + arguments.front() + "'");
    }
}

}  // namespace

// Exit status: 0 when every output is written (and for --help or -h anywhere, which prints the
// usage on standard output and does nothing else), 2 for a bad command line, 1 for an input or
// output that cannot be used; every failure is one line on standard error.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto isHelp = [](const std::string& argument) { return argument == "--help" || argument == "-h"; };
    if (std::find_if(arguments.begin(), arguments.end(), isHelp) != arguments.end()) {
        PrintUsage(stdout);
        return 0;
    }
    try {
        Dispatch(arguments);
        return 0;
    } catch (const keel::publish::UsageError& error) {
        std::fprintf(stderr, "keel-publish: %s\n", error.what());
        PrintUsage(stderr);
        return 2;
    } catch (const std::exception& error) {
        const std::string message = error.what();
        std::fprintf(stderr, "keel-publish: %s\n", message.substr(0, message.find('\n')).c_str());
        return 1;
    }
}
