#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Stopwatch.h"
#include "records/Server.h"

namespace engine {
class AnalyticsClient;
}

namespace GameDll {

// What GetJsonDicObject answers, by the kind of the item it picked: a JSON value (an object, an
// array, or the whole parsed document), a text, a boolean, a 32-bit integer or a 32-bit float, and
// for a number those cannot hold, a 64-bit integer or a double.
using JsonDicValue =
    std::variant<nlohmann::ordered_json, std::string, bool, std::int32_t, float, std::int64_t, double>;

// The service surface of the game modules: analytics, a small JSON look-up, one shared stopwatch,
// the server list and file digest checks. Static members only.
//
// The analytics wrappers go to the engine layer's analytics client (engine::AnalyticsClient) and
// all obey one switch, m_IsEnableTongJi: with it off they do nothing and log nothing, except
// TongJi_Init, which says so. The client's events are kept in the writable data folder below
// "analytics/" and sent to the receiver endpoint that TongJi_Init is given.
//
// Threads: main thread only, except the digest checks, which keep no state and may run on any
// thread.
class BaseAPI {
public:
    // The app.json settings the analytics start-up reads.
    static constexpr const char* AnalyticsEndpointSetting = "analyticsEndpoint";
    static constexpr const char* NtpServerSetting = "ntpServer";
    // Used when NtpServerSetting is absent; the empty text switches calibration off.
    static constexpr const char* DefaultNtpServer = "pool.ntp.org";

    static bool IsEnableTongJi() { return m_IsEnableTongJi; }
    static void SetEnableTongJi(bool tongji) { m_IsEnableTongJi = tongji; }

    // With the switch off: logs "统计功能已关闭" and does nothing else. Otherwise (re)starts the
    // analytics client of the running world: calibrates its clock against the NtpServerSetting
    // server (in the background), initialises it with `appId` and the receiver endpoint `server`,
    // keeps its distinct id, tracks the events `appId` and "device", keeps its preset properties
    // and enables all its automatic events. A client that cannot be opened is logged as an error;
    // analytics then stay off until the next TongJi_Init.
    static void TongJi_Init(const std::string& appId, const std::string& server);
    static void TongJi_Login(const std::string& account_id);
    static void TongJi_Track(const std::string& track_name);
    static void TongJi_Track(const std::string& track_name, const nlohmann::json::object_t& properties);
    // Null until TongJi_Init took them; an object afterwards.
    static const nlohmann::json& TongJi_GetEventPresetProperties() { return m_TongJiEventPresetProperties; }
    static const std::string& GetDistinctId() { return m_distinct_id; }

    // UpdateManager.InitTongJiSDK's three steps: the switch on; TongJi_Init with GameMain::AppId()
    // and the AnalyticsEndpointSetting; then the events "sdkcshcg" and "sp".
    static void StartAnalytics();
    // The client TongJi_Init started; null before, or when it could not be opened.
    static std::shared_ptr<engine::AnalyticsClient> GetTongJiClient() { return m_TongJiClient; }

    // Parses `json` and picks an item: with an empty `key` and a negative `arrayIndex` the whole
    // document; in an object, the member `key`; in an array, the element at `arrayIndex`. An item
    // that is an array is, for an index of 0 or more, looked into again at that index. A whole
    // number is an int32_t, or an int64_t outside that range (a millisecond timestamp), or a double
    // beyond 64 bits; a real number is a float, or a double where a float would overflow or
    // underflow.
    // Throws engine::FormatError for a text that is not JSON and engine::Exception for a document
    // that is neither object nor array once a key or index is given, a missing member, an index
    // outside the array and a null item.
    static JsonDicValue GetJsonDicObject(const std::string& json, const std::string& key,
                                         std::int32_t arrayIndex);

    // The shared stopwatch runs on the world's clock. Start resets it to 0 and starts it; Stop
    // stops it and answers the whole milliseconds measured (0 before any start; a second Stop
    // answers the same again).
    static void StartStopwatch();
    static std::int64_t StopStopwatch();

    // Kept and handed back as given: the same list, not a copy.
    static void SetVersionConfigJsonData(std::shared_ptr<std::vector<PatchCommon::Server>> data) {
        m_VersionConfigJsonData = std::move(data);
    }
    static const std::shared_ptr<std::vector<PatchCommon::Server>>& GetVersionConfigJsonData() {
        return m_VersionConfigJsonData;
    }

    // The digest checks: `cmp_md5` is the expected MD5 as 32 hex digits of either case; absent, or
    // of any other length, it means no digest is configured and the check passes. A mismatch is
    // logged as an error and answers false. A 32-character `cmp_md5` that is not hex throws
    // engine::FormatError.
    //
    // A null C string is an absent digest.
    //
    // The data form (`full_path` holds the data itself): absent data answers false first.
    static bool IsMD5Right(std::optional<std::span<const std::uint8_t>> full_path,
                           std::optional<std::string_view> cmp_md5);
    static bool IsMD5Right(std::optional<std::span<const std::uint8_t>> full_path, const char* cmp_md5);
    // The file form: a missing file is logged as an error and answers false; read errors of an
    // existing file are thrown (engine::Exception).
    static bool IsMD5Right(const std::string& full_path, std::optional<std::string_view> cmp_md5);
    static bool IsMD5Right(const std::string& full_path, const char* cmp_md5);
    // The 16 bytes of the file's MD5, read as a stream. Throws engine::Exception for a missing
    // file, one that cannot be opened and a read error.
    static std::vector<std::uint8_t> GetMD5HashFromFile(const std::string& fileName);

private:
    static inline bool m_IsEnableTongJi = true;
    static inline nlohmann::json m_TongJiEventPresetProperties;
    static inline std::string m_distinct_id;
    static inline engine::Stopwatch m_Stopwatch;
    static inline std::shared_ptr<std::vector<PatchCommon::Server>> m_VersionConfigJsonData;
    static inline std::shared_ptr<engine::AnalyticsClient> m_TongJiClient;
};

}  // namespace GameDll
