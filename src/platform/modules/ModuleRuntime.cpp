/*
 * Turns verified bytes into callable game modules and keeps the list of them together with
 * metadata for assemblies. A load passes from the signature check to a sealed memory file, to the
 * dynamic loader, to the lookup of the library's entry point, and only then into the list; a
 * refusal at any step is logged and yields null, while a system failure throws. Built-in modules
 * join the same list without those steps. Metadata is kept apart by assembly name, but in
 * consistent mode it is accepted only once a module of that name is listed.
 */
#include "platform/modules/ModuleRuntime.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>
#include <variant>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UniqueFd.h"
#include "platform/host/Application.h"
#include "platform/modules/ModuleSignature.h"
#include "platform/scene/World.h"

namespace engine {

namespace {

using EntryPoint = ModuleObject* (*)(const char*);
constexpr const char* kEntryPoint = "keel_create_instance";
constexpr std::string_view kLogPrefix = "[ModuleRuntime] ";
// Leaves room in the kernel's 249-byte limit for a memory file's name.
constexpr std::size_t kMaxMemoryFileName = 200;

// Reads errno as the failing call left it, so call it straight after that call, before anything
// else can change the value.
[[noreturn]] void FailSystem(std::string_view name, const std::string& what) {
    throw Exception(std::string(kLogPrefix) + "module " + std::string(name) + ": " + what + " (" +
                    std::strerror(errno) + ")");
}

// An anonymous in-memory file holding exactly these bytes, sealed so that what the dynamic loader
// maps can no longer differ from what was verified. Its name shows in /proc/PID/maps.
UniqueFd MemoryFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    // The prefix adds 12 bytes, so the longest name is 212 bytes. Names cut to the same text do
    // not clash, since memory files need no unique name.
    const std::string fileName = "keel-module:" + std::string(name.substr(0, kMaxMemoryFileName));
    UniqueFd file(::memfd_create(fileName.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.Get() < 0) {
        FailSystem(name, "cannot create a memory file");
    }
    if (!UniqueFd::WriteAll(file.Get(), bytes)) {
        FailSystem(name, "cannot write its bytes to memory");
    }
    // Sealing has to follow the write, because a write-sealed file accepts no more bytes.
    // F_SEAL_SEAL then fixes the set of seals itself.
    if (::fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        FailSystem(name, "cannot seal its memory file");
    }
    return file;
}

void Refuse(std::string_view name, std::string_view problem) {
    Log::Error(std::string(kLogPrefix) + "refused module " + std::string(name) + ": " + std::string(problem));
}

// Empty when the signature holds.
std::string SignatureProblem(std::string_view name, std::span<const std::uint8_t> bytes,
                             std::span<const std::uint8_t> signature,
                             const std::vector<std::string>& trustedKeys) {
    // The missing signature is tested first, so an unsigned module is reported as such and no
    // trusted key is parsed for it.
    if (signature.empty()) {
        return "it is not signed";
    }
    if (trustedKeys.empty()) {
        return "no trusted module key is configured";
    }
    if (!ModuleSignature::Verify(name, bytes, signature, trustedKeys)) {
        return "its signature does not match its name and bytes under any trusted key";
    }
    return "";
}

// The application decides what is trusted: its keys, and whether it is an editor or debug build.
bool AcceptSignature(std::string_view name, std::span<const std::uint8_t> bytes,
                     std::span<const std::uint8_t> signature) {
    const Application& application = World::Instance().GetApplication();
    // Runs before the build kind is considered, so a malformed trusted key can throw even in an
    // editor or debug build.
    const std::string problem = SignatureProblem(name, bytes, signature, application.ModuleKeys());
    if (problem.empty()) {
        return true;
    }
    if (application.IsEditor() || application.IsDebugBuild()) {
        Log::Warning(std::string(kLogPrefix) + "module " + std::string(name) + ": " + problem +
                     "; loading it anyway in an editor or debug build");
        return true;
    }
    Refuse(name, problem);
    return false;
}

// dlsym also searches the library's dependencies; only the library's own export counts.
EntryPoint OwnEntryPoint(void* library, const std::string& path) {
    void* symbol = ::dlsym(library, kEntryPoint);
    Dl_info info{};
    // dladdr reports the name the library was opened under, so `path` must be exactly the text
    // given to dlopen. A symbol found in a dependency carries another name and is turned down.
    if (symbol == nullptr || ::dladdr(symbol, &info) == 0 || info.dli_fname == nullptr ||
        path != info.dli_fname) {
        return nullptr;
    }
    return reinterpret_cast<EntryPoint>(symbol);
}

// The factory holds a bare function pointer, which stays valid because the library is never
// closed.
ModuleFactory FactoryOf(EntryPoint entry) {
    return [entry](std::string_view typeName) {
        // A string_view need not end in a NUL, and the entry point takes a C string, hence the
        // copy.
        const std::string type(typeName);
        return std::unique_ptr<ModuleObject>(entry(type.c_str()));
    };
}

// Texts of different length compare unequal; "GameDll" and "gamedll" compare equal. The unsigned
// char parameters matter because std::tolower is undefined for negative values.
bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

}  // namespace

ModuleRuntime& ModuleRuntime::Instance() {
    static ModuleRuntime runtime;
    return runtime;
}

const Module* ModuleRuntime::LoadModule(std::string_view name, std::span<const std::uint8_t> bytes,
                                        std::span<const std::uint8_t> signature,
                                        std::span<const std::uint8_t> symbols) {
    if (!AcceptSignature(name, bytes, signature)) {
        return nullptr;
    }
    UniqueFd file = MemoryFile(name, bytes);
    // dlopen takes a path, not a descriptor; descriptor 7 is reached as "/proc/self/fd/7".
    const std::string path = "/proc/self/fd/" + std::to_string(file.Get());
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
    // keeps one module's exports from satisfying another's, since they all export the same entry
    // point. The library's initialisers run inside this call.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror clears the message as it returns it, so it is read once and kept.
        const char* reason = ::dlerror();
        Refuse(name,
               "the library cannot be loaded: " + std::string(reason != nullptr ? reason : "unknown error"));
        return nullptr;
    }
    // The dynamic loader knows the library by this path and answers a later dlopen of the same
    // path with it, so the descriptor stays open as long as the library: for good.
    file.Release();
    const EntryPoint entry = OwnEntryPoint(library, path);
    if (entry == nullptr) {
        Refuse(name, std::string("the library does not export ") + kEntryPoint);
        return nullptr;
    }
    // The symbols are copied, so the caller's buffer may go after the return. Names are not
    // compared with those already listed: loading "gamedll" twice gives two entries.
    m_modules.push_back(std::make_unique<Module>(std::string(name), FactoryOf(entry), false,
                                                 std::vector<std::uint8_t>(symbols.begin(), symbols.end())));
    return m_modules.back().get();
}

const Module& ModuleRuntime::RegisterBuiltinModule(std::string name, ModuleFactory factory) {
    // Only built-in modules count here, so a loaded "gamedll" does not stop a built-in "GameDll"
    // from being registered.
    const bool taken = std::any_of(m_modules.begin(), m_modules.end(), [&](const auto& module) {
        return module->IsBuiltin() && EqualsIgnoringCase(module->Name(), name);
    });
    if (taken) {
        throw Exception(std::string(kLogPrefix) + "a built-in module named " + name +
                        " is already registered");
    }
    m_modules.push_back(
        std::make_unique<Module>(std::move(name), std::move(factory), true, std::vector<std::uint8_t>{}));
    // The list holds pointers, so this reference stays valid when the vector grows and moves its
    // elements.
    return *m_modules.back();
}

// The result is a snapshot: modules added later do not appear in it, but its pointers stay good.
std::vector<const Module*> ModuleRuntime::LoadedModules() const {
    std::vector<const Module*> modules;
    for (const auto& module : m_modules) {
        modules.push_back(module.get());
    }
    return modules;
}

LoadImageErrorCode ModuleRuntime::LoadMetadataForAOTAssembly(std::span<const std::uint8_t> blob,
                                                             HomologousImageMode mode) {
    auto parsed = AotMetadata::Parse(blob);
    if (const auto* refused = std::get_if<LoadImageErrorCode>(&parsed)) {
        return *refused;
    }
    AotMetadata& metadata = std::get<AotMetadata>(parsed);
    // Tested before the mode, so a repeated assembly reports ALREADY_LOADED in either case. The
    // first metadata stays and the new one is dropped.
    if (m_metadata.contains(metadata.AssemblyName())) {
        return LoadImageErrorCode::ALREADY_LOADED;
    }
    // Module names match ignoring case here, whereas the metadata itself is stored and found by
    // exact name.
    if (mode == HomologousImageMode::Consistent && !HasModule(metadata.AssemblyName())) {
        return LoadImageErrorCode::ASSEMBLY_NOT_LOADED;
    }
    // Copied out first, so the key does not depend on an object that is being moved in the same
    // call.
    std::string name = metadata.AssemblyName();
    m_metadata.emplace(std::move(name), std::move(metadata));
    return LoadImageErrorCode::OK;
}

const AotMetadata* ModuleRuntime::FindMetadata(std::string_view assemblyName) const {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    const auto found = m_metadata.find(assemblyName);
    return found == m_metadata.end() ? nullptr : &found->second;
}

bool ModuleRuntime::HasModule(std::string_view name) const {
    return std::any_of(m_modules.begin(), m_modules.end(),
                       [&](const auto& module) { return EqualsIgnoringCase(module->Name(), name); });
}

}  // namespace engine
