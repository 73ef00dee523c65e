#include "generator/spin.h"

namespace dumfr::spin {

Places& Enabled() {
    static Places places;
    return places;
}

void LockSoon(std::mutex& mutex) {
    if (Enabled().beforeLocks.load(std::memory_order_relaxed)) {
        for (int turn = 0; turn < 4000; ++turn) {
            if (mutex.try_lock()) {
                return;
            }
            Pause();
        }
    }
    mutex.lock();
}

}  // namespace dumfr::spin
