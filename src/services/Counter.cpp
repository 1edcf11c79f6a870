#include "services/Counter.h"

namespace GameDll {

int64_t Counter::m_IdAll = 0;

Counter Counter::CreateClass() {
    Counter counter;
    counter.Init();
    return counter;
}

void Counter::Init() {
    *this = Counter();
    id = ++m_IdAll;
}

}  // namespace GameDll
