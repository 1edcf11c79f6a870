#include "services/Sdk2CpTongJi.h"

#include "boot/BaseEvent.h"

namespace GameDll {

const tsl::ordered_map<std::string, std::string> Sdk2CpTongJi::m_Events = {
    {"onInitSuccess", "sdkcshcg"},        {"onShowOneClickLoginUi", "tczcym"},
    {"onShowLoginUi", "tcdlym"},          {"onClickOneClickRegisterBtn", "yjzc"},
    {"onClickAccountLoginBtn", "zhdl"},   {"onClickPhoneLoginBtn", "sjdl"},
    {"onClickNowLoginBtn", "ljdl"},       {"onClickAgreeUserAgreement", "tyzc"},
    {"onClickDenyUserAgreement", "jjzc"}, {"onClickRealNameVerifyBtn", "smrz"},
    {"onShowAccountPasswordUi", "tczh"},  {"onAgreeDevicePermission", "rxIOS"},
    {"onDenyDevicePermission", "jjIOS"},  {"onAgreeFilePermission", "yxfw"},
    {"onDenyFilePermission", "jjfw"},
};

void Sdk2CpTongJi::OnSystemTongJi(const std::string& evt) {
    const auto found = m_Events.find(evt);
    if (found != m_Events.end()) {
        BaseEvent::GetInstance().OnSendTongjiTrack.Invoke(found->second);
    }
}

}  // namespace GameDll
