#include "services/PlatformPayMessage.h"

namespace GameDll {

void to_json(nlohmann::ordered_json& json, const PlatformPayMessage& message) {
    to_json(json, static_cast<const PlatformRoleInfoMessage&>(message));
    json["cPOrderID"] = message.cPOrderID;
    json["ProductID"] = message.ProductID;
    json["ProductName"] = message.ProductName;
    json["ProductDesc"] = message.ProductDesc;
    json["Price"] = message.Price;
    json["Amount"] = message.Amount;
    json["ExchangeRate"] = message.ExchangeRate;
    json["CurrencyCode"] = message.CurrencyCode;
    json["ExtrasParams"] = message.ExtrasParams;
}

}  // namespace GameDll
