#include "core/io/song/ControlsTables.h"

namespace kv {

bool MidiOutputRoute::isValid(const MidiOutputRoute& r) {
    return r.track != 0 && r.destination != 0 && r.channel >= 1 && r.channel <= 16 && r.perString <= 1 &&
           r.only <= 1 && r.reserved == 0;
}

bool ControlMapping::isValid(const ControlMapping& m) {
    if (m.message < kControlCc || m.message > kControlBend || m.channel > 16 || m.number >= 128 || m.relative > 1 ||
        m.target < kControlToAction || m.target > kControlToMasterVolume)
        return false;
    if (m.reserved[0] || m.reserved[1] || m.reserved[2] || m.reserved2) return false;
    bool levelTarget = m.target >= kControlToVolume;  // volume, pan, speed, setting, bus and master volume
    if (m.relative) return m.message == kControlCc && levelTarget;
    if (levelTarget) return m.message == kControlCc || m.message == kControlBend;
    return m.message != kControlBend;
}

}  // namespace kv
