#pragma once

#include <string>
#include <vector>

namespace keel::publish {

// The signing side of game modules:
//   "keel-publish keygen --out DIR": a new Ed25519 key pair, DIR/module-signing.key (private, hex,
//     readable by its owner only) and DIR/module-signing.pub (public, hex, for app.json's
//     moduleKeys). Existing key files are never replaced.
//   "keel-publish bundle --module NAME=LIBRARY --key KEYFILE --out BUNDLE": the module bundle the
//     loader reads: the text asset NAME with the library's bytes and NAME.sig, its signature for
//     the module NAME.
//   "keel-publish sign --name NAME --key KEYFILE --in FILE --out SIGFILE": a detached signature of
//     FILE as the module NAME (the editor's module files NAME.bytes and NAME.sig). A signature
//     holds for the name it was made for only (platform/modules/ModuleSignature.h).
class ModuleCommand {
public:
    // Throws UsageError for a bad command line, engine::Exception (or another std::exception) for
    // an input or output that cannot be used. Each output appears complete or not at all.
    static void Keygen(const std::vector<std::string>& arguments);
    static void Bundle(const std::vector<std::string>& arguments);
    static void Sign(const std::vector<std::string>& arguments);
    static const char* Usage();
};

}  // namespace keel::publish
