#include "core/io/ControlsTables.h"

namespace kv {

bool MidiOutputRoute::isValid(const MidiOutputRoute& r) {
    return r.track != 0 && r.destination != 0 && r.channel >= 1 && r.channel <= 16 && r.perString <= 1 &&
           r.only <= 1 && r.reserved == 0;
}

}  // namespace kv
