#include "playback/live/device_clock.h"

#include <algorithm>

namespace tonebank::playback {

namespace {

// How long a wait sleeps before it looks again when the device's next request is overdue.
constexpr Clocks kOverdueNap = kInputClockHz / 2000;  // 0.5 ms

}  // namespace

Clocks DeviceClock::now() const {
    const Clocks wallNow = wall_.now();
    return renderer_.modelNow(wallNow).value_or(wallNow);
}

void DeviceClock::sleepUntil(Clocks time) {
    for (;;) {
        const Clocks wallNow = wall_.now();
        if (const std::optional<Clocks> modelNow = renderer_.modelNow(wallNow)) {
            if (*modelNow >= time) return;
            const Clocks wake = renderer_.wallMomentOf(time, wallNow).value_or(wallNow);
            wall_.napUntil(wake > wallNow ? wake : wallNow + kOverdueNap);
            continue;
        }
        if (wallNow >= time) return;
        // A sound that starts is tied to the device's frames at its next request, and takes
        // the device's pace from there: look again then. A device that has stopped asking (it
        // sleeps between sounds) is looked at now and then; one that has not asked yet, often.
        const DevicePosition device = renderer_.devicePosition();
        Clocks look = device.requestedAt + device.bufferClocks;
        if (look <= wallNow) {
            const bool asking =
                device.bufferClocks == 0 || wallNow - device.requestedAt < 4 * device.bufferClocks;
            look = wallNow + (asking ? kOverdueNap : renderer_.latencyClocks() / 4);
        }
        wall_.napUntil(std::min(time, look));
    }
}

}  // namespace tonebank::playback
