#include "core/edit/harmony/ChordsTrack.h"

#include <cstring>

#include "core/edit/Editor.h"
#include "core/edit/harmony/ChordDiagram.h"
#include "core/edit/harmony/ChordsFromNotes.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// The song's one chords track: making it (empty, from the symbols of a part
// or from the song's chords), finding the clip a chord goes into, and moving
// its symbols onto a part for formats without a chords track.

namespace kv {

namespace {

using CB = ComponentBit;

bool onTrack(const Document& d, const Placement& p, uint32_t trackId) {
    const Voice* v = d.voiceById(p.voice);
    return v && v->trackId == trackId;
}

const StoredClip* usableClip(const Document& d, const Placement& p) {
    const StoredClip* c = d.clipById(p.clip);
    return c && c->length > 0 ? c : nullptr;
}

// The bar n bars after, the last bar at most.
uint32_t barsLater(uint32_t bar, uint32_t n) {
    const uint64_t later = uint64_t(bar) + n;
    return later > UINT32_MAX ? UINT32_MAX : uint32_t(later);
}

int64_t ceilDiv(int64_t a, int64_t b) { return a / b + (a % b > 0 ? 1 : 0); }

// The end of the song's last bar, 0 for an empty song.
int64_t songBarsEnd(const Document& d) {
    const int64_t end = d.songEndTick();
    return end < 1 ? 0 : d.meters.barStart(barsLater(d.meters.barOf(end - 1), 1));
}

// Narrows [from, to) around the tick to the voice's free stretch.
void narrowToVoice(const Document& d, uint32_t voice, int64_t tick, int64_t* from, int64_t* to) {
    for (const Placement& p : d.placements) {
        if (p.voice != voice || !usableClip(d, p)) continue;
        const int64_t end = p.start + d.placementLength(p);
        if (end <= tick && end > *from) *from = end;
        if (p.start > tick && p.start < *to) *to = p.start;
    }
}

uint64_t chordOfClipAt(const Document& d, uint32_t clip, int64_t tick) {
    const StoredClip* c = d.clipById(clip);
    if (!c) return 0;
    for (uint64_t h : c->chords)
        if (d.entities.isAlive(h) && d.entities.component<Chord>(h).start == tick) return h;
    return 0;
}

// The part whose placements play the most chord symbols, 0 when none plays any.
uint32_t chordSourceTrack(const Document& d) {
    uint32_t best = 0;
    uint64_t bestCount = 0;
    for (const Track& t : d.tracks) {
        if (t.kind == kTrackChords) continue;
        uint64_t count = 0;
        for (const Placement& p : d.placements) {
            const StoredClip* c = usableClip(d, p);
            if (!c || !onTrack(d, p, t.id)) continue;
            count += uint64_t(c->chords.count) * uint64_t(ceilDiv(d.placementLength(p), c->length));
        }
        if (count > bestCount) {
            bestCount = count;
            best = t.id;
        }
    }
    return best;
}

bool overlapsVoice(const Document& d, uint32_t voice, int64_t start, int64_t end) {
    for (const Placement& p : d.placements) {
        if (p.voice != voice || !usableClip(d, p)) continue;
        if (p.start < end && start < p.start + d.placementLength(p)) return true;
    }
    return false;
}

// Copies a source clip's named chord symbols into a new clip of the chords track.
uint32_t copyChordClip(Editor& e, uint32_t source, uint32_t chordsTrack) {
    Document& d = *e.doc;
    const StoredClip* c = d.clipById(source);
    ClipContent row;
    std::memset(&row, 0, sizeof row);
    row.id = d.takeNextId();
    row.trackId = chordsTrack;
    row.length = c->length;
    std::memcpy(row.name, c->name, sizeof row.name);
    e.history.setRow(&d, kRecordClipContent, int32_t(row.id), &row);
    if (!d.clipById(row.id)) return 0;

    Array<uint64_t> chords;
    chords.init(d.allocator);
    chords.pushMany(d.clipById(source)->chords.data, d.clipById(source)->chords.count);
    for (uint64_t h : chords) {
        if (!d.entities.isAlive(h)) continue;
        EntitySnapshot s;
        d.entities.get(h, &s);
        if (!s.has(CB::kChord) || !s.chord.name[0]) continue;
        EntitySnapshot copy;
        copy.clear();
        copy.mask = CB::kChord | CB::kChordClip;
        copy.chord = s.chord;
        copy.chordClip.clip = int32_t(row.id);
        if (!isRecordValid(d, copy)) {
            clearChordDiagram(&copy.chord);
            if (!isRecordValid(d, copy)) continue;
        }
        uint64_t id = 0;
        d.newEntityId(&id);
        e.history.recordEntity(&d, id, &copy);
    }
    chords.free();
    return row.id;
}

}  // namespace

const Placement* placementCovering(const Document& doc, uint32_t trackId, int64_t tick) {
    const Placement* found = nullptr;
    for (const Placement& p : doc.placements) {
        if (!usableClip(doc, p) || !onTrack(doc, p, trackId)) continue;
        if (p.start <= tick && tick < p.start + doc.placementLength(p)) found = &p;
    }
    return found;
}

void chordsTrackHeard(const Document& doc, Array<HeardChord>* out) {
    const int32_t index = doc.chordsTrackIndex();
    if (index < 0) return;
    Array<NoteSpan> spans;
    spans.init(doc.allocator);
    const uint32_t chordsIndex = uint32_t(index);
    noteSpansByBar(doc, &chordsIndex, 1, &spans);
    for (const NoteSpan& span : spans) {
        const StoredClip* c = doc.clipById(span.clip);
        for (uint64_t h : c->chords) {
            if (!doc.entities.isAlive(h)) continue;
            const Chord& chord = doc.entities.component<Chord>(h);
            if (chord.start < c->length && chord.start < span.length) out->push({span.start + chord.start, chord});
        }
    }
    spans.free();
}

uint32_t firstVoiceOf(const Document& doc, uint32_t trackId) {
    for (const Voice& v : doc.voices)
        if (v.trackId == trackId) return v.id;
    return 0;
}

uint64_t chordAt(const Document& doc, int64_t tick) {
    const int32_t index = doc.chordsTrackIndex();
    if (tick < 0 || index < 0) return 0;
    const Placement* p = placementCovering(doc, doc.tracks[uint32_t(index)].id, tick);
    if (!p) return 0;
    return chordOfClipAt(doc, p->clip, (tick - p->start) % doc.clipById(p->clip)->length);
}

EditResult Editor::addChordsTrack(const char* name, uint32_t* outTrack) {
    if (outTrack) *outTrack = 0;
    if (doc->chordsTrackIndex() >= 0) return kEditBadArgument;
    history.begin(tr<"Add Chords Track">());
    Track t;
    doc->makeChordsTrack(&t, name && name[0] ? name : tr<"Chords">());
    history.setRow(doc, kRecordTrack, int32_t(t.id), &t);
    const Voice voice{doc->takeNextId(), t.id};
    history.setRow(doc, kRecordVoice, int32_t(voice.id), &voice);
    history.end();
    if (!doc->trackById(t.id)) return kEditRefused;
    if (outTrack) *outTrack = t.id;
    return kEditDone;
}

EditResult Editor::chordsTrack(uint32_t* outTrack, uint8_t* created) {
    if (outTrack) *outTrack = 0;
    if (created) *created = 0;
    const int32_t index = doc->chordsTrackIndex();
    if (index >= 0) {
        if (outTrack) *outTrack = doc->tracks[uint32_t(index)].id;
        return kEditDone;
    }
    const uint32_t source = chordSourceTrack(*doc);
    history.begin(tr<"Add Chords Track">());
    uint32_t track = 0;
    EditResult r = addChordsTrack(tr<"Chords">(), &track);
    if (r == kEditDone && source) {
        const uint32_t voice = firstVoiceOf(*doc, track);
        uint32_t from[256], to[256];
        uint32_t copies = 0;
        for (uint32_t i = 0; i < doc->placements.count; ++i) {
            const Placement p = doc->placements[i];
            const StoredClip* c = usableClip(*doc, p);
            if (!c || !c->chords.count || !onTrack(*doc, p, source)) continue;
            if (overlapsVoice(*doc, voice, p.start, p.start + doc->placementLength(p))) continue;
            uint32_t copy = 0;
            for (uint32_t k = 0; k < copies && !copy; ++k)
                if (from[k] == p.clip) copy = to[k];
            if (!copy) {
                if (copies == 256) continue;
                copy = copyChordClip(*this, p.clip, track);
                if (!copy) continue;
                from[copies] = p.clip;
                to[copies++] = copy;
            }
            const Placement placed{doc->takeNextId(), voice, copy, 0, p.start, p.span};
            history.setRow(doc, kRecordPlacement, int32_t(placed.id), &placed);
        }
    }
    history.end();
    if (r != kEditDone) return r;
    if (!doc->trackById(track)) return kEditRefused;
    if (outTrack) *outTrack = track;
    if (created) *created = 1;
    return kEditDone;
}

EditResult Editor::addChordsTrackForSong() {
    SmartChordArray chords;
    chords.init(doc->allocator);
    Array<uint32_t> indices;
    indices.init(doc->allocator);
    for (uint32_t i = 0; i < doc->tracks.count; ++i) indices.push(i);
    chordsFromNotes(*doc, indices.data, indices.count, true, &chords);
    indices.free();

    const int32_t existing = doc->chordsTrackIndex();
    bool fromChordsTrack = false;
    for (const ChordSpan& c : chords) fromChordsTrack |= existing >= 0 && c.track == existing;
    if (fromChordsTrack || !chords.count) {
        chords.free();
        return kEditDone;
    }
    history.begin(tr<"Add Chords Track">());
    EditResult r = chordsTrack(nullptr, nullptr);
    for (uint32_t i = 0; r == kEditDone && i < chords.count; ++i) {
        const ChordSpan c = chords[i];
        if (!chordAt(*doc, c.start)) r = writeChord(c.start, c.symbol, nullptr);
    }
    history.end();
    chords.free();
    return r;
}

bool Editor::placementAt(uint32_t track, int64_t tick, bool create, uint32_t* outClip, int64_t* outTick) {
    if (outClip) *outClip = 0;
    if (outTick) *outTick = 0;
    if (tick < 0) return false;
    if (const Placement* p = placementCovering(*doc, track, tick)) {
        if (outClip) *outClip = p->clip;
        if (outTick) *outTick = (tick - p->start) % doc->clipById(p->clip)->length;
        return true;
    }
    const uint32_t voice = create ? firstVoiceOf(*doc, track) : 0;
    if (!voice) return false;

    const MeterMap& m = doc->meters;
    const int64_t barsEnd = songBarsEnd(*doc);
    int64_t from = 0, to = 0;
    if (doc->markers.count) {
        int64_t sectionStart = 0;
        bool after = false;
        for (const Marker& k : doc->markers) {
            if (k.tick <= tick) sectionStart = k.tick;
            if (k.tick > tick && !after) {
                to = k.tick;
                after = true;
            }
        }
        if (!after) {
            to = m.barStart(barsLater(m.barOf(tick), 4));
            if (barsEnd > to) to = barsEnd;
        }
        from = m.barStart(m.barOf(sectionStart));
    } else {
        from = m.barStart(m.barOf(tick));
        to = m.barStart(barsLater(m.barOf(tick), 4));
    }
    const int64_t reach = barsEnd > chordWriteEnd ? barsEnd : chordWriteEnd;
    if (tick < reach && to >= reach) to = reach;
    narrowToVoice(*doc, voice, tick, &from, &to);
    if (tick >= to) return false;

    uint32_t placement = 0;
    if (addClip(voice, from, to - from, &placement) != kEditDone) return false;
    if (outClip) *outClip = doc->placementById(placement)->clip;
    if (outTick) *outTick = tick - from;
    return true;
}

bool Editor::chordSlotFor(uint32_t clip, int64_t tick, uint32_t* outClip, int64_t* outTick, uint64_t* outChord) {
    if (outClip) *outClip = 0;
    if (outTick) *outTick = 0;
    if (outChord) *outChord = 0;
    const StoredClip* c = doc->clipById(clip);
    if (!c) return false;
    const int32_t index = doc->chordsTrackIndex();
    uint32_t answerClip = clip;
    int64_t answerTick = tick;
    if (index >= 0 && c->trackId != doc->tracks[uint32_t(index)].id) {
        const Placement* first = nullptr;
        for (const Placement& p : doc->placements)
            if (p.clip == clip && (!first || p.start < first->start)) first = &p;
        if (!first) return false;
        const uint32_t chordsTrackId = doc->tracks[uint32_t(index)].id;
        if (!placementAt(chordsTrackId, first->start + tick, true, &answerClip, &answerTick)) return false;
    }
    if (outClip) *outClip = answerClip;
    if (outTick) *outTick = answerTick;
    if (outChord) *outChord = chordOfClipAt(*doc, answerClip, answerTick);
    return true;
}

bool Editor::chordsOntoPart() {
    const int32_t index = doc->chordsTrackIndex();
    if (index < 0) return true;
    const uint32_t chordsTrackId = doc->tracks[uint32_t(index)].id;
    uint32_t target = 0;
    for (uint8_t kind : {kTrackStrings, kTrackKeys}) {
        for (const Track& t : doc->tracks) {
            if (target || t.kind != kind) continue;
            if (firstVoiceOf(*doc, t.id)) target = t.id;
        }
    }

    Array<HeardChord> heard;
    heard.init(doc->allocator);
    chordsTrackHeard(*doc, &heard);

    history.begin(tr<"Chords onto a Part">());
    const bool removed = deleteTrack(chordsTrackId) == kEditDone && !doc->trackById(chordsTrackId);
    const uint32_t voice = target ? firstVoiceOf(*doc, target) : 0;
    for (uint32_t i = 0; removed && voice && i < heard.count; ++i) {
        const HeardChord item = heard[i];
        if (!item.chord.name[0]) continue;
        uint32_t clip = 0;
        int64_t inner = 0;
        const Placement* covering = nullptr;
        for (const Placement& p : doc->placements) {
            if (p.voice != voice || !usableClip(*doc, p)) continue;
            if (p.start <= item.tick && item.tick < p.start + doc->placementLength(p)) covering = &p;
        }
        if (covering) {
            clip = covering->clip;
            inner = (item.tick - covering->start) % doc->clipById(clip)->length;
        } else {
            const MeterMap& m = doc->meters;
            int64_t from = m.barStart(m.barOf(item.tick)), to = m.barStart(barsLater(m.barOf(item.tick), 1));
            narrowToVoice(*doc, voice, item.tick, &from, &to);
            uint32_t placement = 0;
            if (item.tick >= to || addClip(voice, from, to - from, &placement) != kEditDone) continue;
            clip = doc->placementById(placement)->clip;
            inner = item.tick - from;
        }
        const uint64_t there = chordOfClipAt(*doc, clip, inner);
        if (there) {
            Chord c = doc->entities.component<Chord>(there);
            if (std::strcmp(c.name, item.chord.name) == 0) continue;
            c.setName(item.chord.name);
            clearChordDiagram(&c);
            editChord(there, c);
            continue;
        }
        uint64_t added = 0;
        if (addChord(clip, inner, item.chord.name, &added) != kEditDone || !item.chord.hasFrets) continue;
        Chord c = doc->entities.component<Chord>(added);
        copyChordDiagram(&c, item.chord);
        editChord(added, c);
    }
    history.end();
    heard.free();
    return removed;
}

}  // namespace kv
