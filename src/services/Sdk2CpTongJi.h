#pragma once

#include <string>

#include <tsl/ordered_map.h>

namespace GameDll {

// Turns the platform SDK's interface notifications into analytics event names for the game.
class Sdk2CpTongJi {
public:
    // Platform notification name to analytics event name, compared exactly (case-sensitive).
    static const tsl::ordered_map<std::string, std::string> m_Events;

    // For a notification in m_Events, raises BaseEvent's OnSendTongjiTrack with the mapped event
    // name (the game sends it); any other notification is ignored. Main thread only.
    static void OnSystemTongJi(const std::string& evt);
};

}  // namespace GameDll
