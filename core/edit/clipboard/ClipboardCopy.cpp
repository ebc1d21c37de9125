#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/edit/clipboard/Clipboard.h"
#include "core/io/song/PackageWriter.h"

// Copying a selection of a song into clipboard content: a scratch song made
// and freed within the call; the song itself is only read.

namespace kv {

namespace {

constexpr uint32_t kMarkerBytes = 96;

struct TrackMapEntry {
    uint32_t source;
    uint32_t track;
    uint32_t voice;
    uint32_t position;  // of the source track in the song's table
};

struct HandlePair {
    uint64_t from;
    uint64_t to;
};

struct Scratch {
    Document doc;
    Array<TrackMapEntry> tracks;
    Array<HandlePair> copied;  // old handle -> new handle

    explicit Scratch(Allocator* a) {
        doc.init(a);
        tracks.init(a);
        copied.init(a);
    }
    ~Scratch() {
        copied.free();
        tracks.free();
        doc.free();
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const TrackMapEntry* entryOf(uint32_t source) const {
        for (const TrackMapEntry& e : tracks)
            if (e.source == source) return &e;
        return nullptr;
    }
    uint64_t copyOf(uint64_t from) const {
        for (const HandlePair& p : copied)
            if (p.from == from) return p.to;
        return 0;
    }
};

int32_t trackPosition(const Document& song, uint32_t id) {
    for (uint32_t i = 0; i < song.tracks.count; ++i)
        if (song.tracks[i].id == id) return int32_t(i);
    return -1;
}

// Notes the source track once; the scratch tracks are made later, in song order.
void noteTrack(const Document& song, Scratch* s, uint32_t source) {
    if (s->entryOf(source)) return;
    s->tracks.push(TrackMapEntry{source, 0, 0, uint32_t(trackPosition(song, source))});
}

// The scratch tracks, one copy of each source row under a new id, each with
// one voice, standing in the order of the song's tracks.
void makeScratchTracks(const Document& song, Scratch* s) {
    std::stable_sort(s->tracks.begin(), s->tracks.end(),
                     [](const TrackMapEntry& a, const TrackMapEntry& b) { return a.position < b.position; });
    for (TrackMapEntry& e : s->tracks) {
        Track row = *song.trackById(e.source);
        row.id = s->doc.takeNextId();
        s->doc.put(kRecordTrack, row.id, &row, nullptr, nullptr, UINT32_MAX);
        e.track = row.id;
        e.voice = s->doc.addVoice(row.id);
    }
}

void copySlurs(const Document& song, Scratch* s) {
    if (!s->copied.count) return;
    std::sort(s->copied.begin(), s->copied.end(), [](const HandlePair& a, const HandlePair& b) { return a.from < b.from; });
    auto find = [s](uint64_t from) -> uint64_t {
        HandlePair* end = s->copied.end();
        HandlePair* at = std::lower_bound(s->copied.begin(), end, from,
                                                [](const HandlePair& p, uint64_t h) { return p.from < h; });
        return at != end && at->from == from ? at->to : 0;
    };
    for (const Slur& slur : song.slurs) {
        const uint64_t from = find(slur.from);
        const uint64_t to = find(slur.to);
        if (!from || !to) continue;
        Slur copy = slur;
        copy.id = s->doc.takeNextId();
        copy.clip = uint32_t(s->doc.entities.component<NoteClip>(from).clip);
        copy.from = from;
        copy.to = to;
        if (s->doc.isSlurValid(copy)) s->doc.put(kRecordSlur, copy.id, &copy, nullptr, nullptr, UINT32_MAX);
    }
}

bool writeContent(const Document& scratch, const char* kind, Allocator* allocator, uint8_t** bytes,
                  uint64_t* length) {
    char marker[kMarkerBytes];
    const int n = std::snprintf(marker, sizeof marker, "{\"zarn-clipboard\": 1, \"kind\": \"%s\"}\n", kind);
    const EntryRef entry{kClipboardEntryName, marker, uint64_t(n)};
    if (writeSong(scratch, nullptr, nullptr, &entry, 1, allocator, bytes, length)) return true;
    *bytes = nullptr;
    *length = 0;
    return false;
}

// The first placement in the table showing the clip, or null.
const Placement* firstPlacementOf(const Document& song, int32_t clip) {
    for (const Placement& p : song.placements)
        if (int32_t(p.clip) == clip) return &p;
    return nullptr;
}

bool isCopyableTrack(const Track* t) { return t && t->kind < kTrackAudio; }

// A live note of a strings, drums or keys track whose clip is placed; its tick in the song.
bool copyableNote(const Document& song, uint64_t h, int64_t* songTick, uint32_t* track) {
    if (!song.entities.isAlive(h)) return false;
    const uint32_t need = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
    if ((song.entities.mask(h) & need) != need) return false;
    const int32_t clip = song.entities.component<NoteClip>(h).clip;
    const Placement* p = firstPlacementOf(song, clip);
    const Track* t = song.trackOfClip(uint32_t(clip));
    if (!p || !isCopyableTrack(t)) return false;
    *songTick = p->start + song.entities.component<NoteCore>(h).start;
    *track = t->id;
    return true;
}

}  // namespace

bool copyNotesToClipboard(const Document& song, const uint64_t* notes, uint32_t count, Allocator* allocator,
                          uint8_t** bytes, uint64_t* length) {
    *bytes = nullptr;
    *length = 0;
    if (!notes || count == 0) return false;
    int64_t earliest = INT64_MAX;
    int64_t tick = 0;
    uint32_t track = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (copyableNote(song, notes[i], &tick, &track) && tick < earliest) earliest = tick;
    if (earliest == INT64_MAX) return false;

    Scratch s(allocator);
    for (uint32_t i = 0; i < count; ++i)
        if (copyableNote(song, notes[i], &tick, &track)) noteTrack(song, &s, track);
    makeScratchTracks(song, &s);

    for (const TrackMapEntry& e : s.tracks) {
        int64_t clipLength = 1;
        for (uint32_t i = 0; i < count; ++i) {
            if (!copyableNote(song, notes[i], &tick, &track) || track != e.source) continue;
            const int64_t end = tick - earliest + song.entities.component<NoteCore>(notes[i]).length;
            if (end > clipLength) clipLength = end;
        }
        const uint32_t clip = s.doc.addClip(e.track, clipLength);
        s.doc.addPlacement(e.voice, clip, 0);
        for (uint32_t i = 0; i < count; ++i) {
            if (!copyableNote(song, notes[i], &tick, &track) || track != e.source) continue;
            if (s.copyOf(notes[i])) continue;  // given twice
            EntitySnapshot snap;
            song.entities.get(notes[i], &snap);
            const Placement* p = firstPlacementOf(song, snap.noteClip.clip);
            snap.noteClip.clip = int32_t(clip);
            snap.noteCore.start += p->start - earliest;
            if (!isRecordValid(s.doc, snap)) continue;
            uint64_t h = 0;
            s.doc.newEntityId(&h);
            s.doc.putEntity(h, &snap, nullptr);
            s.copied.push(HandlePair{notes[i], h});
        }
    }
    copySlurs(song, &s);
    if (!s.copied.count) return false;
    return writeContent(s.doc, "notes", allocator, bytes, length);
}

bool copyClipsToClipboard(const Document& song, const uint32_t* placements, uint32_t count, Allocator* allocator,
                          uint8_t** bytes, uint64_t* length) {
    *bytes = nullptr;
    *length = 0;
    if (!placements || count == 0) return false;
    auto counts = [&song](uint32_t id) -> const Placement* {
        const Placement* p = song.placementById(id);
        if (!p) return nullptr;
        const StoredClip* c = song.clipById(p->clip);
        if (!c || c->source != 0) return nullptr;
        return isCopyableTrack(song.trackById(c->trackId)) ? p : nullptr;
    };
    int64_t earliest = INT64_MAX;
    for (uint32_t i = 0; i < count; ++i)
        if (const Placement* p = counts(placements[i]))
            if (p->start < earliest) earliest = p->start;
    if (earliest == INT64_MAX) return false;

    Scratch s(allocator);
    for (uint32_t i = 0; i < count; ++i)
        if (const Placement* p = counts(placements[i])) noteTrack(song, &s, song.clipById(p->clip)->trackId);
    makeScratchTracks(song, &s);

    Array<HandlePair> clips;  // source clip id -> scratch clip id
    clips.init(allocator);
    for (uint32_t i = 0; i < count; ++i) {
        const Placement* p = counts(placements[i]);
        if (!p) continue;
        bool seen = false;
        for (uint32_t k = 0; k < i && !seen; ++k) seen = placements[k] == placements[i];
        if (seen) continue;
        const StoredClip& source = *song.clipById(p->clip);
        const TrackMapEntry& e = *s.entryOf(source.trackId);
        uint32_t clip = 0;
        for (const HandlePair& c : clips)
            if (c.from == source.id) clip = uint32_t(c.to);
        if (!clip) {
            clip = s.doc.addClip(e.track, source.length);
            ClipContent row;
            s.doc.get(kRecordClipContent, clip, &row);
            row.mods = source.mods;
            std::memcpy(row.name, source.name, sizeof row.name);
            s.doc.put(kRecordClipContent, clip, &row, nullptr, nullptr, UINT32_MAX);
            clips.push(HandlePair{source.id, clip});
            for (const Array<uint64_t>* list : {&source.notes, &source.chords})
                for (uint64_t h : *list) {
                    EntitySnapshot snap;
                    song.entities.get(h, &snap);
                    if (snap.mask & ComponentBit::kChordClip)
                        snap.chordClip.clip = int32_t(clip);
                    else
                        snap.noteClip.clip = int32_t(clip);
                    if (!isRecordValid(s.doc, snap)) continue;
                    uint64_t copy = 0;
                    s.doc.newEntityId(&copy);
                    s.doc.putEntity(copy, &snap, nullptr);
                    s.copied.push(HandlePair{h, copy});
                }
            for (const Tuplet& t : song.tuplets) {
                if (t.clip != source.id) continue;
                Tuplet copy = t;
                copy.id = s.doc.takeNextId();
                copy.clip = clip;
                if (s.doc.isRhythmValid(copy, true))
                    s.doc.put(kRecordTuplet, copy.id, &copy, nullptr, nullptr, UINT32_MAX);
            }
        }
        const uint32_t placed = s.doc.addPlacement(e.voice, clip, p->start - earliest);
        Placement row;
        s.doc.get(kRecordPlacement, placed, &row);
        row.span = p->span;
        s.doc.put(kRecordPlacement, placed, &row, nullptr, nullptr, UINT32_MAX);
    }
    clips.free();
    copySlurs(song, &s);
    if (!s.doc.placements.count) return false;
    return writeContent(s.doc, "clips", allocator, bytes, length);
}

}  // namespace kv
