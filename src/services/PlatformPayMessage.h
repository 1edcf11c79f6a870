#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "services/PlatformRoleInfoMessage.h"

namespace GameDll {

// A purchase (command buy): the role's record and the order. Prices and amounts travel as text.
struct PlatformPayMessage : PlatformRoleInfoMessage {
    std::string cPOrderID;
    std::string ProductID;
    std::string ProductName;
    std::string ProductDesc;
    std::string Price;
    std::string Amount;
    std::string ExchangeRate;
    std::string CurrencyCode;
    std::string ExtrasParams;
};

// The base records' members, then this record's in declaration order.
void to_json(nlohmann::ordered_json& json, const PlatformPayMessage& message);

}  // namespace GameDll
