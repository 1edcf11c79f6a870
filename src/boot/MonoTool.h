#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

namespace KSN {

// The folders and fixed names every subsystem takes its paths from, two small scene-object
// helpers, and the conversions between the game server's times and the device's. Each path is
// worked out on its first call from the running world's application and stored for the life of
// the process (an empty result is stored like any other). Main thread.
class MonoTool {
public:
    static inline bool isLoadAssetBundleManifest = false;

    // "android", "ios", "windows" or "mac"; "android" in the editor and on other platforms.
    static std::string GetRuntimePlatformName();
    // The resource root in the writable data folder, ending in "/" (empty on a macOS player).
    static const std::string& GetPersistentPath();
    // The root of the resources shipped in the package, ending in "/".
    static const std::string& GetDataPath();
    // Prefix that turns GetPersistentPath() or GetDataPath() into a loadable address; absent on
    // players other than Android and iOS (callers join an absent header as empty text).
    static std::optional<std::string> GetDataPathHeader();
    static std::string GetWebRequestDataPathHeader() { return "file://"; }
    static std::optional<std::string> GetWWWDataPathHeader();
    static const std::string& GetBuildPath();
    static const std::string& GetBuildStreamingAssetsPath();
    // Folder of the CSV tables when running in the editor.
    static const std::string& GetDevelopTablePath();
    static const std::string& GetBackDownloadFlag() { return m_ksn_www_ksn_flag; }
    static const std::string& GetBackDownloadFileName() { return m_BackDownloadName; }
    static const std::string& GetAssetbundleSuffix() { return m_AssetbundleSuffix; }

    // Sets the layer named `layerName` (no layer when the name is unknown) on the root and, when
    // `withChildren`, on every descendant, inactive ones included.
    static void SetLayer(engine::SceneObject& gameObjectRoot, bool withChildren, std::string_view layerName);

    // Attaches a new component of type T (or of the registered type named `typeName`) to the
    // object that owns `go`; null when `go` is absent (or the type is unknown).
    template <class T>
        requires std::derived_from<T, engine::Component>
    static T* AddComponent(const engine::Component* go) {
        return go == nullptr ? nullptr : &go->GetSceneObject().AddComponent<T>();
    }
    static engine::Component* AddComponent(const engine::Component* go, std::string_view typeName);

    // Time conversions between the game server's clock and the device's. The server sends
    // instants as UTC Unix milliseconds, configuration times as wall-clock times in its own zone
    // and daily times as seconds since its midnight; zone offsets are whole hours east of UTC.
    // The device's zone is the process's time zone, daylight saving included. Each operation
    // that reads the clock has a twin taking that instant (`utcNow`, taken as UTC whatever its
    // tag), which the clock-reading one calls with DateTime::UtcNow().

    // The server's wall-clock time at the instant, still tagged Utc.
    static engine::DateTime GetServerStampUTCToServerDateTime(int64_t serverTimestampUTCMs,
                                                              int32_t serverTimeZoneOffsetHours);
    // The instant on the device's clock, tagged Local.
    static engine::DateTime GetServerStampUTCToClientDateTime(int64_t serverTimestampUTCMs);
    // A server wall-clock text of exactly the form "yyyy-MM-dd HH:mm:ss" on the device's clock,
    // tagged Local; engine::FormatError for any other text.
    static engine::DateTime GetConfigTimeToClientDateTimeExact(
        std::string_view config_server_local_year_month_hour_etc, int32_t serverTimeZoneOffsetHours);
    // The same for any text engine::DateTime::Parse reads. A text that names its own zone ("Z",
    // "+08:00") already names the instant, so the server's offset is not applied to it.
    static engine::DateTime GetConfigTimeToClientDateTime(
        std::string_view config_server_local_year_month_hour_etc, int32_t serverTimeZoneOffsetHours);
    // The same for the server's wall-clock time counted in milliseconds from 1970-01-01 00:00.
    static engine::DateTime GetConfigTimeToClientDateTime(int64_t config_server_local_time_ms,
                                                          int32_t serverTimeZoneOffsetHours);
    // Unix milliseconds of `time` read as a wall-clock time at the given offset, whatever its
    // tag; the fraction of a millisecond is cut off towards zero.
    static int64_t DateTimeToStamp(const engine::DateTime& time, int32_t timeZoneOffsetHours);
    // Unix seconds now, rounded to the nearest second, an exact half to the even neighbour.
    static int64_t GetTimeStampUTC();
    static int64_t GetTimeStampUTC(const engine::DateTime& utcNow);
    // Whole seconds since midnight on the device's clock now: 0 to 86399.
    static int64_t GetClientSecondTimeOfDayLocal();
    static int64_t GetClientSecondTimeOfDayLocal(const engine::DateTime& utcNow);
    // The device's time of day, in whole seconds, when the server's clock shows
    // `server_seconds_of_day` on today's UTC date. std::out_of_range naming the argument when
    // the seconds are outside 0 to 86399 or else the zone outside -12 to 14, before the clock is
    // read.
    static int64_t GetClientSecondTimeOfDayByServer(int64_t server_seconds_of_day, int32_t server_zone_hours);
    static int64_t GetClientSecondTimeOfDayByServer(int64_t server_seconds_of_day, int32_t server_zone_hours,
                                                    const engine::DateTime& utcNow);

    static inline std::string m_ksn_www_ksn_flag = "ksn_www_ksn";
    static inline std::string m_BackDownloadName = "downloadfilelist.json";
    static inline std::string m_AssetbundleSuffix = ".jpg";

private:
    static inline std::optional<std::string> m_DataPath;
    static inline std::optional<std::string> m_PersistentPath;
    static inline std::optional<std::string> m_BuildPath;
    static inline std::optional<std::string> m_BuildStreamingAssetsPath;
    static inline std::optional<std::string> m_DevelopTablePath;
};

}  // namespace KSN
