#include "boot/BootServices.h"

BootServices& BootServices::Instance() {
    static BootServices services;
    return services;
}

void BootServices::HandleBackKey(bool useSdkPass) const {
    if (m_backKey) {
        m_backKey(useSdkPass);
    }
}

void BootServices::RunFrameServices() const {
    for (const FrameService& service : m_frameServices) {
        service();
    }
}
