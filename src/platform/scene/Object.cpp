/*
 * Numbers objects from 1 upwards and, on destruction, clears the lifeline flag their weak handles
 * share.
 */
#include "platform/scene/Object.h"

namespace engine {

namespace {
int32_t NextInstanceId() {
    static int32_t next = 0;
    return ++next;
}
}  // namespace

Object::Object() : m_instanceId(NextInstanceId()), m_lifeline(std::make_shared<Lifeline>()) {}

Object::~Object() { m_lifeline->alive = false; }

}  // namespace engine
