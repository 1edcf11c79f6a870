/*
 * Ends a get: the outcome is set before the done flag.
 */
#include "resources/BundleStoreRequest.h"

void BundleStoreRequest::Succeed(engine::AssetBundle& bundle) {
    m_Bundle = &bundle;
    m_Done = true;
}

void BundleStoreRequest::Fail() {
    m_Failed = true;
    m_Done = true;
}
