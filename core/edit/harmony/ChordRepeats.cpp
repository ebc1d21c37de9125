#include <cstring>

#include "core/edit/Editor.h"
#include "core/edit/harmony/ChordDiagram.h"
#include "core/edit/harmony/ChordsTrack.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Repeats of the chords track: a placement repeating its clip, or placements
// sharing one, are passes of one written chord sequence.

namespace kv {

namespace {

uint32_t chordsTrackId(const Document& d) {
    const int32_t index = d.chordsTrackIndex();
    return index < 0 ? 0 : d.tracks[uint32_t(index)].id;
}

const Placement* chordsPlacementAt(const Document& d, int64_t tick) {
    const uint32_t track = chordsTrackId(d);
    return track && tick >= 0 ? placementCovering(d, track, tick) : nullptr;
}

// The first chords-track placement (table order) that starts before the tick and ends after it.
uint32_t placementAcross(const Document& d, uint32_t track, int64_t tick) {
    for (const Placement& p : d.placements) {
        const Voice* v = d.voiceById(p.voice);
        const StoredClip* c = d.clipById(p.clip);
        if (!v || v->trackId != track || !c || c->length <= 0) continue;
        if (p.start < tick && tick < p.start + d.placementLength(p)) return p.id;
    }
    return 0;
}

// 3 before any step for a missing chords track or tick, 0 for no repeat; -1 to go on.
int32_t repeatCheck(const Document& d, int64_t tick) {
    if (!chordsTrackId(d) || tick < 0 || !chordsPlacementAt(d, tick)) return kEditBadArgument;
    if (!chordsRepeatAt(d, tick)) return kEditDone;
    return -1;
}

}  // namespace

bool chordsRepeatAt(const Document& doc, int64_t tick) {
    const Placement* p = chordsPlacementAt(doc, tick);
    if (!p) return false;
    return doc.placementLength(*p) > doc.clipById(p->clip)->length || doc.linkedPlacementCount(p->id) > 1;
}

EditResult Editor::repeatBars(int64_t from, int64_t to, uint32_t times, bool insert) {
    const MeterMap& m = doc->meters;
    if (from < 0 || from >= to || times < 2 || times > 99) return kEditBadArgument;
    if (m.barStart(m.barOf(from)) != from || m.barStart(m.barOf(to)) != to) return kEditBadArgument;

    history.begin(tr<"Repeat Bars">());
    EditResult r = kEditDone;
    if (doc->chordsTrackIndex() < 0) r = addChordsTrackForSong();
    uint32_t track = 0;
    if (r == kEditDone) r = chordsTrack(&track, nullptr);
    if (r != kEditDone) {
        history.end();
        return r;
    }

    // The chords heard in the range, before anything moves.
    Array<HeardChord> heard;
    heard.init(doc->allocator);
    chordsTrackHeard(*doc, &heard);
    uint32_t kept = 0;
    for (const HeardChord& item : heard)
        if (item.tick >= from && item.tick < to) heard[kept++] = item;
    heard.count = kept;

    const uint32_t barsInRange = m.barOf(to) - m.barOf(from);
    if (insert && insertBars(m.barOf(to), barsInRange * (times - 1)) != kEditDone) r = kEditBadArgument;
    const int64_t length = to - from;
    const int64_t end = from + int64_t(times) * length;
    uint32_t placement = 0;
    if (r == kEditDone) {
        if (const uint32_t p = placementAcross(*doc, track, from)) splitPlacement(p, from, nullptr);
        if (const uint32_t p = placementAcross(*doc, track, end)) splitPlacement(p, end, nullptr);
        for (uint32_t i = doc->placements.count; i-- > 0;) {
            if (i >= doc->placements.count) continue;
            const Placement p = doc->placements[i];
            const Voice* v = doc->voiceById(p.voice);
            if (!v || v->trackId != track || !doc->clipById(p.clip)) continue;
            if (p.start >= from && p.start + doc->placementLength(p) <= end) deletePlacement(p.id);
        }
        if (addClip(firstVoiceOf(*doc, track), from, length, &placement) != kEditDone) r = kEditBadArgument;
    }
    if (r == kEditDone) {
        const uint32_t clip = doc->placementById(placement)->clip;
        for (const HeardChord& item : heard) {
            uint64_t added = 0;
            if (addChord(clip, item.tick - from, item.chord.name, &added) != kEditDone || !item.chord.hasFrets)
                continue;
            Chord c = doc->entities.component<Chord>(added);
            copyChordDiagram(&c, item.chord);
            editChord(added, c);
        }
        setPlacementSpan(placement, int64_t(times) * length);
    }
    history.end();
    heard.free();
    return r;
}

uint32_t Editor::isolatePass(int64_t tick) {
    const Placement* p = chordsPlacementAt(*doc, tick);
    if (!p) return 0;
    const int64_t clipLength = doc->clipById(p->clip)->length;
    const int64_t start = p->start;
    const int64_t passStart = tick - (tick - start) % clipLength;
    uint32_t current = p->id;
    if (start < passStart) {
        uint32_t right = 0;
        if (splitPlacement(current, passStart, &right) != kEditDone || !right) return 0;
        current = right;
    }
    const Placement* now = doc->placementById(current);
    if (!now) return 0;
    if (passStart + clipLength < now->start + doc->placementLength(*now)) {
        uint32_t right = 0;
        if (splitPlacement(current, passStart + clipLength, &right) != kEditDone) return 0;
    }
    return current;
}

EditResult Editor::makePassDifferent(int64_t tick) {
    const int32_t check = repeatCheck(*doc, tick);
    if (check >= 0) return EditResult(check);
    history.begin(tr<"Make This Pass Different">());
    const uint32_t placement = isolatePass(tick);
    const EditResult r = placement ? makePlacementUnique(placement) : kEditBadArgument;
    history.end();
    return r;
}

EditResult Editor::writeOutRepeat(int64_t tick) {
    const int32_t check = repeatCheck(*doc, tick);
    if (check >= 0) return EditResult(check);
    const Placement* p = chordsPlacementAt(*doc, tick);
    const int64_t start = p->start;
    const int64_t length = doc->placementLength(*p);
    const int64_t clipLength = doc->clipById(p->clip)->length;
    history.begin(tr<"Write Out Repeat">());
    for (int64_t offset = (length - 1) - (length - 1) % clipLength; offset >= 0; offset -= clipLength)
        if (const uint32_t pass = isolatePass(start + offset)) makePlacementUnique(pass);
    history.end();
    return kEditDone;
}

}  // namespace kv
