#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/RecordReader.h"

namespace PatchCommon {

// A game server of the version configuration. The update never reads it; it carries it unchanged for
// the game modules. Every key is optional (empty text, port 0).
struct Server {
    std::string ip;
    int32_t port = 0;
    std::string name;

    static Server FromJson(const RecordReader& reader);
    nlohmann::ordered_json ToJson() const;

    bool operator==(const Server&) const = default;
};

}  // namespace PatchCommon
