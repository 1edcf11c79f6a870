/*
 * Reads a server entry with defaults for absent keys, and writes all three keys back even when
 * they hold defaults.
 */
#include "records/Server.h"

namespace PatchCommon {

Server Server::FromJson(const RecordReader& reader) {
    return {reader.Optional<std::string>("ip", ""), reader.Optional<int32_t>("port", 0),
            reader.Optional<std::string>("name", "")};
}

nlohmann::ordered_json Server::ToJson() const {
    return {{"ip", ip}, {"port", port}, {"name", name}};
}

}  // namespace PatchCommon
