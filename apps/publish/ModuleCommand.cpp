#include "apps/publish/ModuleCommand.h"

#include <sys/stat.h>

#include <filesystem>

#include "apps/publish/CommandLine.h"
#include "apps/publish/PublishFiles.h"
#include "apps/publish/UsageError.h"
#include "platform/core/Exception.h"
#include "platform/files/DurableFile.h"
#include "platform/modules/ModuleSignature.h"
#include "publisher/AssetBundleWriter.h"
#include "publisher/ModuleSigner.h"

namespace keel::publish {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kPrivateKeyFile = "module-signing.key";
constexpr const char* kPublicKeyFile = "module-signing.pub";

void WriteText(const fs::path& file, const std::string& text, mode_t mode) {
    engine::DurableFile::Write(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (::chmod(file.c_str(), mode) != 0) {
        throw engine::Exception(file.string() + ": cannot set its permissions");
    }
}

}  // namespace

void ModuleCommand::Keygen(const std::vector<std::string>& arguments) {
    const CommandLine commandLine(arguments, {{"--out"}, {}});
    const fs::path folder = commandLine.RequiredPath("--out");
    if (fs::exists(folder / kPrivateKeyFile) || fs::exists(folder / kPublicKeyFile)) {
        throw engine::Exception((folder / kPrivateKeyFile).string() + ": a key pair is there already; not replaced");
    }
    PublishFiles::CreateFolder(folder);
    const engine::ModuleKeyPair keys = engine::ModuleSigner::GenerateKeyPair();
    WriteText(folder / kPrivateKeyFile, keys.privateKey + "\n", 0600);
    WriteText(folder / kPublicKeyFile, keys.publicKey + "\n", 0644);
}

void ModuleCommand::Bundle(const std::vector<std::string>& arguments) {
    const CommandLine commandLine(arguments, {{"--module", "--key", "--out"}, {}});
    const auto [name, libraryFile] =
        CommandLine::SplitNamed("--module", commandLine.Required("--module"), "NAME=LIBRARY");
    const Bytes library = PublishFiles::Read(libraryFile);
    const Bytes signature =
        engine::ModuleSigner::Sign(name, library, PublishFiles::ReadKey(commandLine.RequiredPath("--key")));
    engine::AssetBundleWriter bundle;
    bundle.AddEntry(name, library).AddEntry(name + ".sig", signature);
    const fs::path out = commandLine.RequiredPath("--out");
    PublishFiles::CreateFolderFor(out);
    bundle.WriteFile(out);
}

void ModuleCommand::Sign(const std::vector<std::string>& arguments) {
    const CommandLine commandLine(arguments, {{"--name", "--key", "--in", "--out"}, {}});
    const std::string name = commandLine.Required("--name");
    if (name.empty()) {
        throw UsageError("--name needs the module's name, not an empty text");
    }
    const Bytes signature =
        engine::ModuleSigner::Sign(name, PublishFiles::Read(commandLine.RequiredPath("--in")),
                                   PublishFiles::ReadKey(commandLine.RequiredPath("--key")));
    const fs::path out = commandLine.RequiredPath("--out");
    PublishFiles::CreateFolderFor(out);
    engine::DurableFile::Write(out, signature);
}

const char* ModuleCommand::Usage() {
    return "keel-publish keygen --out DIR\n"
           "  keel-publish bundle --module NAME=LIBRARY --key KEYFILE --out BUNDLE\n"
           "  keel-publish sign --name NAME --key KEYFILE --in FILE --out SIGFILE";
}

}  // namespace keel::publish
