/*
 * Builds an application's configuration from the app.json of a package folder and answers
 * questions about it afterwards. FromPackage parses the document, passes it through one reader per
 * field, applies the caller's overrides and finally prepares the writable data folder; the first
 * problem throws an Exception, so no half-filled Application is returned. ForTests fills the same
 * configuration without reading a document. The setting lookups behave differently from loading: a
 * value of the wrong type is logged and replaced by the caller's fallback.
 */
#include "platform/host/Application.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/files/InputFile.h"
#include "platform/host/PackageSettings.h"

namespace engine {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Searched in both directions, by ParsePlatform and by PlatformName, so names and values must each
// stay unique. kPlatformChoices repeats the names by hand for the error messages and has to change
// together with this table.
constexpr std::array<std::pair<std::string_view, RuntimePlatform>, 7> kPlatformNames{{
    {"android", RuntimePlatform::Android},
    {"ios", RuntimePlatform::IPhonePlayer},
    {"windows", RuntimePlatform::WindowsPlayer},
    {"mac", RuntimePlatform::OSXPlayer},
    {"windows-editor", RuntimePlatform::WindowsEditor},
    {"mac-editor", RuntimePlatform::OSXEditor},
    {"other", RuntimePlatform::Other},
}};
constexpr std::string_view kPlatformChoices =
    "expected android, ios, windows, mac, windows-editor, mac-editor or other";
constexpr std::string_view kDefaultApplicationDataPath = "project/Assets";
constexpr size_t kModuleKeyHexDigits = 64;

// Makes a path absolute against the current folder and tidies it as text, without resolving links.
// Normalizing keeps a trailing slash, which is cut so that callers can append "/data" and the
// like: "/srv/x/../pkg/" becomes "/srv/pkg". The size check keeps the root "/" from becoming
// empty.
std::string AbsoluteFolder(const fs::path& folder) {
    std::string text = fs::absolute(folder).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// Being [[noreturn]], it lets the readers below use a value right after the check that would have
// failed on it.
[[noreturn]] void Fail(const fs::path& file, const std::string& problem) {
    throw Exception(file.string() + ": " + problem);
}

std::string Quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// Parses the package's document and guarantees an object at the top level, which the readers of
// single keys build on. The separate existence check is there for its message, which tells the
// user what a package needs.
json ReadDocument(const fs::path& file) {
    if (!fs::exists(file)) {
        Fail(file, "missing (a package needs an app.json)");
    }
    Outcome<std::string> read = InputFile::ReadText(file);
    if (!read.IsSuccess()) {
        throw Exception(read.GetError());
    }
    const std::string text = std::move(read).TakeValue();
    json document;
    try {
        document = json::parse(text);
    } catch (const json::exception& error) {  // a syntax error, or a number beyond a double
        // The library starts its messages with a tag such as "[json.exception.parse_error.101] ";
        // everything up to and including "] " is cut, so the user sees just the reason. A message
        // without the tag is kept whole.
        std::string_view reason = error.what();
        if (const size_t tagEnd = reason.find("] "); tagEnd != std::string_view::npos) {
            reason.remove_prefix(tagEnd + 2);
        }
        Fail(file, "malformed JSON: " + std::string(reason));
    }
    if (!document.is_object()) {
        Fail(file, "the top level must be a JSON object");
    }
    return document;
}

// The result points into `document` and is good only while that lives unchanged. A key whose value
// is JSON null counts as present, so the typed readers refuse it instead of treating it as absent.
const json* Find(const json& document, std::string_view key) {
    const auto found = document.find(std::string(key));
    return found == document.end() ? nullptr : &*found;
}

std::optional<std::string> OptionalString(const json& document, std::string_view key, const fs::path& file) {
    const json* value = Find(document, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        Fail(file, Quoted(key) + " must be a string");
    }
    return value->get<std::string>();
}

// An absent key means false; a value of another type, such as 1 or "true", is an error and is not
// converted.
bool OptionalBool(const json& document, std::string_view key, const fs::path& file) {
    const json* value = Find(document, key);
    if (value != nullptr && !value->is_boolean()) {
        Fail(file, Quoted(key) + " must be true or false");
    }
    return value != nullptr && value->get<bool>();
}

// An absent name turns into an empty one and is refused by the same check. The length 2 given to
// the string_view makes the NUL part of the searched set; without it the literal would end at the
// '/'.
std::string ReadProductName(const json& document, const fs::path& file) {
    const std::string name = OptionalString(document, "productName", file).value_or("");
    // The name becomes a folder name of the default writable data folder.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        Fail(file, "\"productName\" must be a non-empty name without '/'");
    }
    return name;
}

// An override wins outright: the document's "version" is then not looked at, so it may be missing
// or malformed. Problems with the override are reported without the file's name, since the file is
// not at fault.
std::string ReadVersion(const json& document, const fs::path& file, const ApplicationOverrides& overrides) {
    if (overrides.version) {
        if (overrides.version->empty()) {
            throw Exception("the application version override is empty");
        }
        return *overrides.version;
    }
    const std::optional<std::string> version = OptionalString(document, "version", file);
    if (!version || version->empty()) {
        Fail(file, "\"version\" must be a non-empty string");
    }
    return *version;
}

// Follows the same precedence as ReadVersion: with an override, the document's "platform" is
// neither required nor checked. Both sources go through ParsePlatform and so accept the same
// names.
RuntimePlatform ReadPlatform(const json& document, const fs::path& file,
                             const ApplicationOverrides& overrides) {
    if (overrides.platform) {
        const auto platform = Application::ParsePlatform(*overrides.platform);
        if (!platform) {
            throw Exception("unknown platform override " + Quoted(*overrides.platform) + " (" +
                            std::string(kPlatformChoices) + ")");
        }
        return *platform;
    }
    const std::optional<std::string> name = OptionalString(document, "platform", file);
    if (!name) {
        Fail(file, "\"platform\" is missing");
    }
    const auto platform = Application::ParsePlatform(*name);
    if (!platform) {
        Fail(file, "unknown \"platform\" " + Quoted(*name) + " (" + std::string(kPlatformChoices) + ")");
    }
    return *platform;
}

// The parser stores non-negative integers as unsigned, and reading one above the int64_t maximum
// as signed would wrap to a negative number. So 9223372036854775807 fits, 9223372036854775808 does
// not, and -5, stored as signed, does. A number written as 3.0 is a floating-point value and is
// refused.
bool FitsInt64(const json& value) {
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    }
    return value.is_number_integer();
}

bool IsModuleKey(const std::string& key) {
    // The lambda takes an unsigned char because isxdigit is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    return key.size() == kModuleKeyHexDigits &&
           std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Keys keep the document's order and their upper or lower case, and duplicates stay. One bad entry
// fails the whole load, named by its index counted from 0.
std::vector<std::string> ReadModuleKeys(const json& document, const fs::path& file) {
    const json* keys = Find(document, "moduleKeys");
    if (keys == nullptr) {
        return {};
    }
    if (!keys->is_array()) {
        Fail(file, "\"moduleKeys\" must be an array of hex strings");
    }
    std::vector<std::string> result;
    for (size_t i = 0; i < keys->size(); ++i) {
        const json& key = (*keys)[i];
        if (!key.is_string() || !IsModuleKey(key.get<std::string>())) {
            Fail(file, "\"moduleKeys\"[" + std::to_string(i) + "] must be a string of 64 hex digits");
        }
        result.push_back(key.get<std::string>());
    }
    return result;
}

// Gives an empty object when the key is absent, so the configuration holds an object for every
// loaded package.
json ReadSettings(const json& document, const fs::path& file) {
    const json* settings = Find(document, "settings");
    if (settings == nullptr) {
        return json::object();
    }
    if (!settings->is_object()) {
        Fail(file, "\"settings\" must be an object");
    }
    if (const Outcome<> valid = PackageSettings::Validate(*settings); !valid.IsSuccess()) {
        Fail(file, valid.GetError());
    }
    return *settings;
}

std::string ReadApplicationDataPath(const json& document, const fs::path& file) {
    const std::string path = OptionalString(document, "applicationDataPath", file)
                                 .value_or(std::string(kDefaultApplicationDataPath));
    // An absolute path has to be refused because joining it to the package folder with operator/
    // would drop the package folder altogether.
    if (path.empty() || fs::path(path).is_absolute()) {
        Fail(file, "\"applicationDataPath\" must be a non-empty path relative to the package");
    }
    return path;
}

// Creates the folder when missing and proves it can be written by making and removing a file.
std::string PrepareWritableFolder(const fs::path& folder) {
    const std::string absolute = AbsoluteFolder(folder);
    const std::string what = "writable data folder " + absolute;
    std::error_code error;
    // A folder that exists already is not an error here, so repeated starts pass.
    fs::create_directories(absolute, error);
    if (error) {
        throw Exception(what + ": cannot be created (" + error.message() + ")");
    }
    if (!fs::is_directory(absolute)) {
        throw Exception(what + ": is not a folder");
    }
    // mkstemp replaces the six X characters in place with a unique ending, so starts running side
    // by side do not collide, and `probe` then holds the real name that the unlink needs.
    std::string probe = absolute + "/.keel-write-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        throw Exception(what + ": cannot be written (" + std::strerror(errno) + ")");
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return absolute;
}

// Expects `packagePath` to be absolute and without a trailing slash, as AbsoluteFolder returns it.
// For "/srv/pkg" and "project/Assets" it gives "/srv/pkg/data" and "/srv/pkg/project/Assets"; the
// other fields are left to the caller.
ApplicationConfig ConfigForPackage(const std::string& packagePath, const std::string& applicationDataPath) {
    ApplicationConfig config;
    config.packagePath = packagePath;
    config.streamingAssetsPath = packagePath + "/data";
    config.dataPath = AbsoluteFolder(fs::path(packagePath) / applicationDataPath);
    return config;
}

}  // namespace

Application::Application(ApplicationConfig config) : m_config(std::move(config)) {}

Application Application::FromPackage(const fs::path& packageDir, const ApplicationOverrides& overrides) {
    const std::string packagePath = AbsoluteFolder(packageDir);
    const fs::path file = fs::path(packagePath) / "app.json";
    const json document = ReadDocument(file);

    ApplicationConfig config = ConfigForPackage(packagePath, ReadApplicationDataPath(document, file));
    config.productName = ReadProductName(document, file);
    config.version = ReadVersion(document, file, overrides);
    config.platform = ReadPlatform(document, file, overrides);
    config.editor = OptionalBool(document, "editor", file);
    // The document's "debug" is read even when an override is given, so a value of the wrong type
    // fails the load either way.
    config.debugBuild = overrides.debugBuild.value_or(OptionalBool(document, "debug", file));
    config.moduleKeys = ReadModuleKeys(document, file);
    config.settings = ReadSettings(document, file);
    // Comes last because it touches the disk: a document with a bad field has thrown by now,
    // before a folder is created. It also needs the product name, which ReadProductName has
    // checked to be a single folder name.
    config.persistentDataPath =
        PrepareWritableFolder(overrides.dataFolder.value_or(DefaultDataFolder(config.productName)));
    return Application(std::move(config));
}

// Neither reads app.json nor creates or probes a folder; both paths are only made absolute. Fields
// not set here keep the values ApplicationConfig starts with.
Application Application::ForTests(RuntimePlatform platform, const fs::path& writableDir,
                                  const fs::path& packageDir) {
    ApplicationConfig config =
        ConfigForPackage(AbsoluteFolder(packageDir), std::string(kDefaultApplicationDataPath));
    config.platform = platform;
    config.version = "1.0.0";
    config.productName = "keel-tests";
    config.persistentDataPath = AbsoluteFolder(writableDir);
    return Application(std::move(config));
}

// The match is exact and case-sensitive: "ios" is known, "iOS" is not. What an unknown name means
// is left to the caller.
std::optional<RuntimePlatform> Application::ParsePlatform(std::string_view name) {
    for (const auto& [platformName, platform] : kPlatformNames) {
        if (platformName == name) {
            return platform;
        }
    }
    return std::nullopt;
}

std::string_view Application::PlatformName(RuntimePlatform platform) {
    for (const auto& [platformName, known] : kPlatformNames) {
        if (known == platform) {
            return platformName;
        }
    }
    // Reached only by a value outside the table, such as one cast from an arbitrary integer.
    throw std::invalid_argument("not a RuntimePlatform: " + std::to_string(static_cast<int32_t>(platform)));
}

// Only computes the path; PrepareWritableFolder creates it. For a product "Demo",
// XDG_DATA_HOME=/data gives "/data/keel/Demo"; without it, HOME=/home/me gives
// "/home/me/.local/share/keel/Demo". An empty XDG_DATA_HOME is not absolute either and falls
// through to HOME.
fs::path Application::DefaultDataFolder(std::string_view productName) {
    const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
    // Relative values of XDG_DATA_HOME are invalid and ignored.
    if (xdgDataHome != nullptr && fs::path(xdgDataHome).is_absolute()) {
        return fs::path(xdgDataHome) / "keel" / productName;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        throw Exception("cannot choose a writable data folder: neither XDG_DATA_HOME nor HOME is set");
    }
    return fs::path(home) / ".local/share/keel" / productName;
}

// The document's "editor" flag is enough by itself, so a package can name "android" as its
// platform and still count as running in an editor.
bool Application::IsEditor() const {
    return m_config.editor || m_config.platform == RuntimePlatform::WindowsEditor ||
           m_config.platform == RuntimePlatform::OSXEditor;
}

// The result points into m_config and must not outlive this object. Settings that are not an
// object hold no keys.
const json* Application::FindSetting(std::string_view key) const {
    return m_config.settings.is_object() ? Find(m_config.settings, key) : nullptr;
}

// An absent key yields the fallback silently, as that is ordinary; a present value of another type
// yields it with a warning.
std::string Application::SettingString(std::string_view key, std::string_view fallback) const {
    const json* value = FindSetting(key);
    if (value != nullptr && value->is_string()) {
        return value->get<std::string>();
    }
    if (value != nullptr) {
        Log::Warning("[Application] setting " + Quoted(key) + " is not a string; using the fallback");
    }
    return std::string(fallback);
}

int64_t Application::SettingInt(std::string_view key, int64_t fallback) const {
    const json* value = FindSetting(key);
    // The null test must come first, as FitsInt64 takes a reference. Whatever passes can be read
    // as int64_t below without changing its value.
    const bool fits = value != nullptr && FitsInt64(*value);
    if (fits) {
        return value->get<int64_t>();
    }
    if (value != nullptr) {
        Log::Warning("[Application] setting " + Quoted(key) + " is not a 64-bit integer; using the fallback");
    }
    return fallback;
}

}  // namespace engine
