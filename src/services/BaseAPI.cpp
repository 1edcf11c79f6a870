#include "services/BaseAPI.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "boot/GameMain.h"
#include "boot/UDebug.h"
#include "platform/core/FormatError.h"
#include "platform/core/Log.h"
#include "platform/core/Md5Digest.h"
#include "platform/host/Application.h"
#include "platform/scene/World.h"
#include "platform/sdk/AnalyticsClient.h"
#include "platform/sdk/CrashReporter.h"

namespace GameDll {

namespace {

using nlohmann::ordered_json;

constexpr std::size_t kDigestDigits = 32;

engine::AnalyticsClient::Options ClientOptions(const engine::World& world) {
    const std::filesystem::path writable = world.GetApplication().PersistentDataPath();
    engine::AnalyticsClient::Options options;
    options.folder = writable / "analytics";
    options.crashFolder = engine::CrashReporter::ReportFolder(writable);
    options.presetProperties =
        engine::AnalyticsClient::DescribeDevice(world.GetApplication(), world.GetScreen());
    return options;
}

const char* KindName(const ordered_json& document) {
    return document.is_object() ? "Object" : "Array";
}

const ordered_json& PickItem(const ordered_json& document, const std::string& key, std::int32_t arrayIndex) {
    if (document.is_object()) {
        const auto member = document.find(key);
        if (member == document.end()) {
            throw engine::Exception("GetJsonDicObject: the object has no member \"" + key + "\"");
        }
        return *member;
    }
    if (document.is_array()) {
        if (arrayIndex < 0 || static_cast<std::size_t>(arrayIndex) >= document.size()) {
            throw engine::Exception("GetJsonDicObject: index " + std::to_string(arrayIndex) +
                                    " is outside the array of " + std::to_string(document.size()));
        }
        return document[static_cast<std::size_t>(arrayIndex)];
    }
    throw engine::Exception(std::string("GetJsonDicObject: the document is a ") + document.type_name() +
                            ", neither an object nor an array");
}

template <class Number>
JsonDicValue WholeNumber(Number value) {
    if (std::in_range<std::int32_t>(value)) {
        return static_cast<std::int32_t>(value);
    }
    if (std::in_range<std::int64_t>(value)) {
        return static_cast<std::int64_t>(value);
    }
    return static_cast<double>(value);
}

JsonDicValue RealNumber(double value) {
    const double magnitude = std::fabs(value);
    const bool fitsFloat = magnitude == 0.0 || (magnitude >= std::numeric_limits<float>::min() &&
                                                magnitude <= std::numeric_limits<float>::max());
    if (fitsFloat) {
        return static_cast<float>(value);
    }
    return value;
}

JsonDicValue Lookup(const ordered_json& document, const std::string& key, std::int32_t arrayIndex);

JsonDicValue Convert(const ordered_json& document, const ordered_json& item, std::int32_t arrayIndex) {
    switch (item.type()) {
        case ordered_json::value_t::object:
            return item;
        case ordered_json::value_t::string:
            return item.get<std::string>();
        case ordered_json::value_t::boolean:
            return item.get<bool>();
        case ordered_json::value_t::number_integer:
            return WholeNumber(item.get<std::int64_t>());
        case ordered_json::value_t::number_unsigned:
            return WholeNumber(item.get<std::uint64_t>());
        case ordered_json::value_t::number_float:
            return RealNumber(item.get<double>());
        case ordered_json::value_t::array:
            if (arrayIndex < 0) {
                return item;
            }
            return Lookup(item, std::string(), arrayIndex);
        case ordered_json::value_t::null:
            throw engine::Exception("GetJsonDicObject: the item is null");
        case ordered_json::value_t::binary:
        case ordered_json::value_t::discarded:
            return document;
    }
    return document;
}

JsonDicValue Lookup(const ordered_json& document, const std::string& key, std::int32_t arrayIndex) {
    if (key.empty() && arrayIndex < 0) {
        return document;
    }
    const ordered_json& item = PickItem(document, key, arrayIndex);
    UDebug::Log(std::string("GetJsonDicObject 目标json 类型") + KindName(document));
    return Convert(document, item, arrayIndex);
}

// Length in UTF-16 code units, the unit in which the configured digest's length is counted.
std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

std::optional<std::string_view> OptionalText(const char* text) {
    return text == nullptr ? std::nullopt : std::optional<std::string_view>(text);
}

bool IsDigestConfigured(const std::optional<std::string_view>& cmp_md5) {
    return cmp_md5.has_value() && Utf16Length(*cmp_md5) == kDigestDigits;
}

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

engine::Md5Digest::Value ExpectedDigest(std::string_view cmp_md5) {
    engine::Md5Digest::Value expected{};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int high = i * 2 + 1 < cmp_md5.size() ? HexValue(cmp_md5[i * 2]) : -1;
        const int low = high >= 0 ? HexValue(cmp_md5[i * 2 + 1]) : -1;
        if (low < 0) {
            throw engine::FormatError("IsMD5Right: the expected digest \"" + std::string(cmp_md5) +
                                      "\" is not hexadecimal at position " + std::to_string(i * 2));
        }
        expected[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return expected;
}

bool MatchesExpected(const engine::Md5Digest::Value& computed, std::string_view cmp_md5) {
    if (computed == ExpectedDigest(cmp_md5)) {
        return true;
    }
    engine::Log::Error("新下载的文件md5不正确, 配置：" + std::string(cmp_md5) + " 下载：" +
                       engine::Md5Digest::ToHex(computed));
    return false;
}

}  // namespace

void BaseAPI::TongJi_Init(const std::string& appId, const std::string& server) {
    if (!m_IsEnableTongJi) {
        UDebug::Log("统计功能已关闭");
        return;
    }
    const engine::World& world = engine::World::Instance();
    // The previous client closes its queue before the new one opens the same file.
    m_TongJiClient.reset();
    try {
        m_TongJiClient = engine::AnalyticsClient::Open(ClientOptions(world));
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("[BaseAPI] analytics are off: ") + error.what());
        return;
    }
    const std::string timeServer = world.GetApplication().SettingString(NtpServerSetting, DefaultNtpServer);
    if (!timeServer.empty()) {
        m_TongJiClient->CalibrateTime(timeServer);
    }
    m_TongJiClient->Initialise(appId, server);
    m_distinct_id = m_TongJiClient->DistinctId();
    TongJi_Track(appId);
    TongJi_Track("device");
    m_TongJiEventPresetProperties = m_TongJiClient->PresetProperties();
    m_TongJiClient->EnableAutoTrack(engine::AnalyticsClient::AutoTrack::All);
}

void BaseAPI::TongJi_Login(const std::string& account_id) {
    if (m_IsEnableTongJi && m_TongJiClient) {
        m_TongJiClient->Login(account_id);
    }
}

void BaseAPI::TongJi_Track(const std::string& track_name) {
    TongJi_Track(track_name, {});
}

void BaseAPI::TongJi_Track(const std::string& track_name, const nlohmann::json::object_t& properties) {
    if (m_IsEnableTongJi && m_TongJiClient) {
        m_TongJiClient->Track(track_name, properties);
    }
}

void BaseAPI::StartAnalytics() {
    SetEnableTongJi(true);
    const std::string endpoint =
        engine::World::Instance().GetApplication().SettingString(AnalyticsEndpointSetting, "");
    TongJi_Init(GameMain::AppId(), endpoint);
    TongJi_Track("sdkcshcg");
    TongJi_Track("sp");
}

JsonDicValue BaseAPI::GetJsonDicObject(const std::string& json, const std::string& key,
                                       std::int32_t arrayIndex) {
    ordered_json document;
    try {
        document = ordered_json::parse(json);
    } catch (const ordered_json::parse_error& error) {
        throw engine::FormatError(std::string("GetJsonDicObject: the text is not JSON: ") + error.what());
    }
    return Lookup(document, key, arrayIndex);
}

void BaseAPI::StartStopwatch() {
    m_Stopwatch.Restart(engine::World::Instance().GetClock().Now());
}

std::int64_t BaseAPI::StopStopwatch() {
    const double now = engine::World::Instance().GetClock().Now();
    m_Stopwatch.Stop(now);
    return m_Stopwatch.ElapsedMilliseconds(now);
}

bool BaseAPI::IsMD5Right(std::optional<std::span<const std::uint8_t>> full_path,
                         std::optional<std::string_view> cmp_md5) {
    if (!full_path) {
        return false;
    }
    if (!IsDigestConfigured(cmp_md5)) {
        return true;
    }
    return MatchesExpected(engine::Md5Digest::OfBytes(*full_path), *cmp_md5);
}

bool BaseAPI::IsMD5Right(std::optional<std::span<const std::uint8_t>> full_path, const char* cmp_md5) {
    return IsMD5Right(full_path, OptionalText(cmp_md5));
}

bool BaseAPI::IsMD5Right(const std::string& full_path, const char* cmp_md5) {
    return IsMD5Right(full_path, OptionalText(cmp_md5));
}

bool BaseAPI::IsMD5Right(const std::string& full_path, std::optional<std::string_view> cmp_md5) {
    if (!IsDigestConfigured(cmp_md5)) {
        return true;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(full_path, error)) {
        engine::Log::Error("需要校验md5的文件本地没有找到，文件是：" + full_path);
        return false;
    }
    const engine::Md5Digest::Value digest = engine::Md5Digest::OfFile(full_path);
    return MatchesExpected(digest, *cmp_md5);
}

std::vector<std::uint8_t> BaseAPI::GetMD5HashFromFile(const std::string& fileName) {
    const engine::Md5Digest::Value digest = engine::Md5Digest::OfFile(fileName);
    return std::vector<std::uint8_t>(digest.begin(), digest.end());
}

}  // namespace GameDll
