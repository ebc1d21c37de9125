#include "core/app/Preferences.h"
#include "core/edit/Editor.h"
#include "core/model/Document.h"
#include "core/net/Permissions.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"

namespace kv {

namespace {

constexpr uint32_t kTrackAreaMask = kAreaNotes | kAreaArrangement | kAreaSound;
constexpr uint8_t kTouchDragSelects = 2;
// The area asked of a selected clip's track.
constexpr uint32_t kClipArea = 4;

bool policyGrants(const Permissions* p, uint32_t mask) {
    if (!p) return true;
    if (!(p->areaMask & mask)) return false;
    if ((mask & kTrackAreaMask) && p->ownTracksOnly && p->trackCount == 0) return false;
    return true;
}

bool bothAllow(const KVView* v, uint32_t area, int32_t track) {
    const History& h = v->editor->history;
    if (h.validatorA && !h.validatorA->allows(area, track)) return false;
    if (h.validatorB && !h.validatorB->allows(area, track)) return false;
    return true;
}

// The track id holding a note entity; 0 when it is gone.
int32_t trackOfEntity(const Document& d, uint64_t entity) {
    if (!d.entities.isAlive(entity) || !(d.entities.mask(entity) & ComponentBit::kNoteClip)) return 0;
    const int32_t clip = d.entities.component<NoteClip>(entity).clip;
    for (uint32_t i = 0; i < d.contents.count; ++i)
        if (int32_t(d.contents.data[i].id) == clip) return int32_t(d.contents.data[i].trackId);
    return 0;
}

int32_t trackOfPlacement(const Document& d, uint32_t placementId) {
    for (uint32_t i = 0; i < d.placements.count; ++i) {
        if (d.placements.data[i].id != placementId) continue;
        for (uint32_t k = 0; k < d.voices.count; ++k)
            if (d.voices.data[k].id == d.placements.data[i].voice) return int32_t(d.voices.data[k].trackId);
    }
    return 0;
}

}  // namespace

bool KVView::mayDo(const KVView* v, uint32_t mask) {
    if (!v->editor) return true;
    return policyGrants(v->editor->history.validatorA, mask) && policyGrants(v->editor->history.validatorB, mask);
}

bool KVView::mayEditCurrentTrack(const KVView* v, uint32_t mask) {
    if (!v->editor) return true;
    const Document* d = v->document;
    int32_t track = 0;
    if (d && v->currentTrack >= 0 && uint32_t(v->currentTrack) < d->tracks.count)
        track = int32_t(d->tracks.data[v->currentTrack].id);
    return bothAllow(v, mask, track);
}

bool KVView::canEditSelection(const KVView* v) {
    if (!v->editor || !v->song || !v->document) return true;
    const SongUiState& s = *v->song;
    for (uint32_t i = 0; i < s.selectedEntityCount; ++i)
        if (!bothAllow(v, kAreaNotes, trackOfEntity(*v->document, s.selectedEntities[i]))) return false;
    for (uint32_t i = 0; i < s.selectedPlacementCount; ++i)
        if (!bothAllow(v, kClipArea, trackOfPlacement(*v->document, s.selectedPlacements[i]))) return false;
    return true;
}

bool KVView::touchDragSelects(const KVView*) { return preferences()->touchDrag == kTouchDragSelects; }

}  // namespace kv
