#include "core/edit/changes/ChangeSet.h"

#include "core/model/Records.h"

namespace kv {

void ChangeSet::init(Allocator* allocator) {
    changes.init(allocator);
    afterEntities.init(allocator);
    beforeEntities.init(allocator);
    afterIds.init(allocator);
    beforeIds.init(allocator);
}

void ChangeSet::free() {
    changes.free();
    afterEntities.free();
    beforeEntities.free();
    afterIds.free();
    beforeIds.free();
}

void ChangeSet::clear() {
    changes.clear();
    afterEntities.clear();
    beforeEntities.clear();
    afterIds.clear();
    beforeIds.clear();
}

void ChangeSet::chooseBars(int32_t first, int32_t last, uint8_t* choice) const {
    for (uint32_t i = 0; i < changes.count; ++i) {
        const Change& c = changes.data[i];
        const bool placed = c.what != kChangeRow || c.kind == kRecordPlacement || c.kind == kRecordTempoPoint ||
                            c.kind == kRecordMeter || c.kind == kRecordMarker || c.kind == kRecordKeySignature;
        choice[i] = placed && first <= c.bar && c.bar <= last;
    }
}

void ChangeSet::chooseTrack(int32_t track, uint8_t* choice) const {
    for (uint32_t i = 0; i < changes.count; ++i) choice[i] = track != 0 && changes.data[i].track == track;
}

void ChangeSet::chooseItems(const uint64_t* handles, uint32_t count, uint8_t* choice) const {
    for (uint32_t i = 0; i < changes.count; ++i) {
        const Change& c = changes.data[i];
        choice[i] = 0;
        if (c.afterIndex < 0) continue;
        const uint64_t h = afterIds[uint32_t(c.afterIndex)];
        for (uint32_t k = 0; k < count; ++k)
            if (handles[k] == h) {
                choice[i] = 1;
                break;
            }
    }
}

bool ChangeSet::chosenAddsTrackOrLane(const uint8_t* choice) const {
    for (uint32_t i = 0; i < changes.count; ++i) {
        const Change& c = changes.data[i];
        if (choice[i] && c.what == kChangeRow && c.verb == kChangeAdded &&
            (c.kind == kRecordTrack || c.kind == kRecordRecordingPlacement))
            return true;
    }
    return false;
}

}  // namespace kv
