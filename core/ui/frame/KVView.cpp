#include "core/ui/frame/KVView.h"

#include "core/model/Document.h"

namespace kv {

uint32_t trackInputFamily(const KVView& view) {
    const Document* doc = view.document;
    if (!doc || view.currentTrack < 0 || uint32_t(view.currentTrack) >= doc->tracks.count) return kInputOther;
    switch (doc->trackAt(uint32_t(view.currentTrack))->kind) {
        case kTrackStrings: return kInputStrings;
        case kTrackKeys: return kInputKeys;
        case kTrackDrums: return kInputDrums;
        default: return kInputOther;
    }
}

}  // namespace kv
