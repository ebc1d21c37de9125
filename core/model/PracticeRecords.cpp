#include "core/model/PracticeRecords.h"

#include "core/model/RowText.h"

namespace kv {

bool Playlist::isValid(const Playlist& p) {
    return p.id != 0 && p.name[0] != 0 && isRowTextZeroFilled(p.name, sizeof p.name) && p.flags <= kPlaylistRepeat &&
           isAllZero(p.reserved, sizeof p.reserved);
}

bool PlaylistStep::isValid(const PlaylistStep& s) {
    if (s.id == 0 || s.playlist == 0) return false;
    if (s.start < 0 || s.end <= s.start) return false;
    if (s.speed < 250 || s.speed > 2000 || s.repeats > 99) return false;
    if ((s.flags & kStepClickOn) && (s.flags & kStepClickOff)) return false;
    int modes = ((s.flags & kStepWait) != 0) + ((s.flags & kStepListen) != 0) + ((s.flags & kStepFollow) != 0);
    if (modes > 1) return false;
    return s.reserved == 0;
}

}  // namespace kv
