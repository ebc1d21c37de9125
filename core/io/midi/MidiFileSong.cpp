#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/edit/Refret.h"
#include "core/io/midi/MidiFile.h"
#include "core/io/midi/MidiFileState.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/MeterMap.h"
#include "core/ui/versions/CutAtChars.h"

namespace kv {

namespace {

struct Writer {
    MidiParse* m;
    Document* doc;
    MidiImportReport* report;
    Allocator* allocator;
    int64_t songEnd;
};

int64_t rescale(const MidiParse* m, uint64_t t) {
    // Ticks past what a song holds are held at a far end rather than wrapped.
    if (t > (uint64_t(1) << 40)) t = uint64_t(1) << 40;
    return int64_t((t * 960 + m->division / 2) / m->division);
}

bool byTickOrder(const TimedValue& a, const TimedValue& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
}

// The bar a change at tick takes effect in: the next bar line unless on one.
uint32_t barFor(const Document* doc, int64_t tick) {
    const uint32_t bar = doc->meters.barOf(tick);
    return doc->meters.barStart(bar) == tick ? bar : bar + 1;
}

void putTimeRows(Writer* w) {
    MidiParse* m = w->m;
    Document* doc = w->doc;
    std::sort(m->tempos.data, m->tempos.data + m->tempos.count, byTickOrder);
    for (const TimedValue& t : m->tempos) {
        const double bpm = 60000000.0 / double(t.value);
        if (bpm < 1 || bpm > 2000) continue;
        TempoPointRow row{};
        row.tick = rescale(m, t.tick);
        row.bpm = bpm;
        if (row.tick > INT32_MAX) continue;
        doc->put(kRecordTempoPoint, uint32_t(row.tick), &row, nullptr, nullptr, UINT32_MAX);
    }
    for (const ParsedMarker& mk : m->markers) {
        const int64_t tick = rescale(m, mk.tick);
        const Marker* at = doc->markerAt(tick);
        if (mk.name[0] == 0 || (at && at->tick == tick)) continue;
        Marker row{};
        row.id = doc->takeNextId();
        row.tick = tick;
        Marker::setName(row, mk.name);
        doc->put(kRecordMarker, row.id, &row, nullptr, nullptr, UINT32_MAX);
    }
    std::sort(m->meters.data, m->meters.data + m->meters.count, byTickOrder);
    for (const TimedValue& t : m->meters) {
        const uint32_t numerator = t.value & 0xFF;
        const uint32_t power = (t.value >> 8) & 0xFF;
        if (power >= 6 || !isMeterValid(numerator, 1u << power)) continue;
        Meter row{};
        row.bar = barFor(doc, rescale(m, t.tick));
        row.numerator = uint8_t(numerator);
        row.denominator = uint8_t(1u << power);
        if (row.bar > 100000) continue;
        doc->put(kRecordMeter, row.bar, &row, nullptr, nullptr, UINT32_MAX);
    }
    std::sort(m->keys.data, m->keys.data + m->keys.count, byTickOrder);
    for (const TimedValue& t : m->keys) {
        const uint32_t bar = barFor(doc, rescale(m, t.tick));
        if (bar > 100000) continue;
        KeySignature row{};
        row.bar = bar;
        row.fifths = int8_t(int32_t(t.value & 0xFF) - 7);
        row.minor = uint8_t(t.value >> 8);
        const KeySignature* in = doc->keyAt(bar);
        const int8_t fifths = in ? in->fifths : 0;
        const uint8_t minor = in ? in->minor : 0;
        if (fifths == row.fifths && minor == row.minor) continue;
        doc->put(kRecordKeySignature, bar, &row, nullptr, nullptr, UINT32_MAX);
    }
}

uint32_t guitarPreset(uint32_t program, uint32_t low) {
    if (program >= 32 && program <= 39) return low < 28 ? 4 : 3;
    if (low > 39) return 0;
    if (low >= 38) return 1;
    if (low >= 36) return 7;
    if (low == 35) return 2;
    if (low >= 33) return 8;
    if (low >= 30) return 9;
    return 10;
}

void nameTrack(Writer* w, const MidiPart& part, char* out) {
    const char* s = w->m->names.data[part.track].name;
    uint32_t k = 0;
    for (const MidiPart& p : w->m->parts) k += p.track == part.track && p.noteCount > 0;
    if (s[0] && k < 2) {
        std::snprintf(out, 48, "%s", s);
    } else if (s[0]) {
        const uint32_t n = utf8CutAtChars(s, uint32_t(std::strlen(s)), 38, 38, nullptr);
        std::snprintf(out, 48, "%.*s (ch %u)", int(n), s, part.channel + 1u);
    } else if (part.channel == 9) {
        std::snprintf(out, 48, "Drums");
    } else {
        std::snprintf(out, 48, "Channel %u", part.channel + 1u);
    }
}

bool storeEntity(Document* doc, EntitySnapshot* e) {
    if (!isRecordValid(*doc, *e)) return false;
    uint64_t h = 0;
    doc->newEntityId(&h);
    doc->putEntity(h, e, nullptr);
    return true;
}

struct LanePoint {
    int64_t tick;
    int32_t value;
};

bool opensLane(uint8_t status, uint8_t controller) {
    if (status != 0xB0) return true;
    return !(controller == 0 || controller == 6 || (controller >= 32 && controller <= 63) ||
             (controller >= 96 && controller <= 101) || controller >= 120);
}

void putAutomation(Writer* w, uint32_t partIndex, uint32_t trackId, const ParsedControl* controls, uint32_t count) {
    Document* doc = w->doc;
    Array<LanePoint> points;
    points.init(w->allocator);
    bool seen[4][128] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const ParsedControl& first = controls[i];
        const uint32_t kind = first.status == 0xB0 ? 0 : first.status == 0xC0 ? 1 : first.status == 0xD0 ? 2 : 3;
        const uint8_t number = first.status == 0xB0 ? first.data1 : 0;
        if (seen[kind][number]) continue;
        seen[kind][number] = true;
        if (!opensLane(first.status, first.data1)) continue;
        uint8_t target = 0;
        if (first.status == 0xB0) target = number == 7 ? 4 : number == 10 ? 5 : 0;
        else target = first.status == 0xC0 ? 3 : first.status == 0xD0 ? 2 : 1;
        points.clear();
        bool changing = false;
        for (uint32_t j = i; j < count; ++j) {
            const ParsedControl& c = controls[j];
            if (c.status != first.status || (c.status == 0xB0 && c.data1 != number)) continue;
            int32_t value = c.status == 0xC0 || c.status == 0xD0 ? c.data1
                            : c.status == 0xE0 ? (int32_t(c.data2) * 128 + c.data1) - 8192
                                               : c.data2;
            if (target == 5) value = std::min(value - 64, 63);
            const LanePoint p{rescale(w->m, c.tick), value};
            if (points.count && points.data[points.count - 1].tick == p.tick) points.count--;
            if (points.count && points.data[points.count - 1].value == p.value) continue;
            if (points.count) changing = true;
            points.push(p);
        }
        if (!points.count) continue;
        const bool single = !changing;
        if (single && (target == 3 || target == 4 || target == 5)) continue;
        if (single && (target == 1 || target == 2) && points.data[0].value == 0) continue;
        StoredLane lane{};
        lane.id = doc->takeNextId();
        lane.trackId = trackId;
        lane.target = target;
        lane.number = target == 0 ? number : 0;
        const AutomationLane& plain = lane;
        if (!doc->isLaneValid(plain)) continue;
        doc->put(kRecordAutomationLane, plain.id, &plain, nullptr, nullptr, UINT32_MAX);
        const int64_t last = points.data[points.count - 1].tick;
        const uint32_t clip = doc->newAutomation(plain.id, 0, doc->meters.barStart(doc->meters.barOf(last) + 1));
        for (const LanePoint& p : points) {
            EntitySnapshot e;
            e.clear();
            e.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
            e.automationPoint.tick = p.tick;
            e.automationPoint.value = p.value;
            e.automationPoint.shape = 0;
            e.pointClip.clip = int32_t(clip);
            if (storeEntity(doc, &e)) ++w->report->automationPoints;
        }
    }
    (void)partIndex;
    points.free();
}

struct ClipSpan {
    int64_t start;
    int64_t end;
    uint32_t clip;
};

// Fretted notes: moved into range, chords thinned until they can be played,
// then fingered all at once. Kept notes get their string and fret in out.
void fretNotes(Writer* w, const Track& track, ParsedNote* notes, uint32_t count, Array<uint8_t>* keep,
               Array<uint8_t>* frets) {
    MidiParse* m = w->m;
    uint32_t lowest = 255, highest = 0;
    for (uint32_t s = 0; s < track.count; ++s) {
        lowest = std::min<uint32_t>(lowest, track.tuning[s] + track.capo);
        highest = std::max<uint32_t>(highest, track.tuning[s] + track.capo + track.maxFret);
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t key = notes[i].key;
        while (key < int32_t(lowest)) key += 12;
        while (key > int32_t(highest) && key - 12 >= 0) key -= 12;
        if (key != notes[i].key) ++w->report->notesTransposed;
        notes[i].key = uint8_t(std::min(key, 127));
    }
    std::sort(notes, notes + count, [m](const ParsedNote& a, const ParsedNote& b) {
        const int64_t x = rescale(m, a.start), y = rescale(m, b.start);
        return x != y ? x < y : a.key < b.key;
    });
    FretContext context{};
    context.stringCount = track.count;
    std::memcpy(context.tuning, track.tuning, sizeof context.tuning);
    context.capo = track.capo;
    context.maxFret = track.maxFret;
    keep->clear();
    keep->pushZeroed(count);
    Array<FretNote> group;
    group.init(w->allocator);
    Array<uint32_t> members;
    members.init(w->allocator);
    uint8_t out[2 * 16 * 2];
    for (uint32_t i = 0; i < count;) {
        const int64_t start = rescale(m, notes[i].start);
        uint32_t j = i;
        members.clear();
        while (j < count && rescale(m, notes[j].start) == start) {
            if (!members.count || notes[members.data[members.count - 1]].key != notes[j].key) members.push(j);
            else ++w->report->notesDropped;
            ++j;
        }
        for (;;) {
            bool fits = members.count <= track.count;
            if (fits) {
                group.clear();
                for (uint32_t k : members) group.push({start, notes[k].key, 0});
                fits = assignFrets(context, group.data, group.count, out, w->allocator);
            }
            if (fits) break;
            ++w->report->notesDropped;
            const uint32_t middle = members.count / 2;
            std::memmove(members.data + middle, members.data + middle + 1, sizeof(uint32_t) * (members.count - middle - 1));
            --members.count;
            if (members.count == 0) break;
        }
        for (uint32_t k : members) keep->data[k] = 1;
        i = j;
    }
    group.clear();
    members.clear();
    for (uint32_t i = 0; i < count; ++i)
        if (keep->data[i]) {
            group.push({rescale(m, notes[i].start), notes[i].key, 0});
            members.push(i);
        }
    frets->clear();
    frets->pushZeroed(count * 2);
    Array<uint8_t> all;
    all.init(w->allocator);
    all.pushZeroed(group.count * 2 + 2);
    if (group.count && assignFrets(context, group.data, group.count, all.data, w->allocator)) {
        for (uint32_t k = 0; k < members.count; ++k) {
            frets->data[2 * members.data[k]] = all.data[2 * k];
            frets->data[2 * members.data[k] + 1] = all.data[2 * k + 1];
        }
    } else {
        for (uint32_t i = 0; i < count; ++i)
            if (keep->data[i]) {
                keep->data[i] = 0;
                ++w->report->notesDropped;
            }
    }
    all.free();
    group.free();
    members.free();
}

void putPart(Writer* w, uint32_t partIndex, ParsedNote* notes, uint32_t count, const ParsedControl* controls,
             uint32_t controlCount, Array<uint32_t>* partTrack) {
    MidiParse* m = w->m;
    Document* doc = w->doc;
    const MidiPart& part = m->parts.data[partIndex];
    char name[48];
    nameTrack(w, part, name);
    Track row{};
    uint32_t low = 127, high = 0;
    for (uint32_t i = 0; i < count; ++i) {
        low = std::min<uint32_t>(low, notes[i].key);
        high = std::max<uint32_t>(high, notes[i].key);
    }
    bool used[256] = {};
    if (part.channel == 9) {
        doc->makeDrumTrack(&row, name, 0);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t piece, technique;
            drumPieceOfNote(notes[i].key, &piece, &technique);
            used[piece & 0xFF] = true;
        }
        uint8_t pieces[kMaxDrumLanes];
        const uint32_t n = lanesForPieces(used, pieces, kMaxDrumLanes, nullptr);
        Track::setDrumLanes(row, pieces, n);
    } else if (part.program == 255 || part.program < 40) {
        doc->makeStringTrack(&row, name, guitarPreset(part.program, low));
        if (part.program != 255) row.program = part.program;
    } else {
        doc->makeKeysTrack(&row, name, part.program, low / 12 * 12, std::min<uint32_t>(127, high / 12 * 12 + 11));
    }
    if (part.volume >= 0) row.volume = uint8_t(part.volume);
    else if (row.kind == kTrackStrings && row.count <= 5 && row.program >= 32 && row.program <= 39) row.volume = 90;
    if (part.pan >= 0) row.pan = int8_t(part.pan - 64);
    doc->put(kRecordTrack, row.id, &row, nullptr, nullptr, UINT32_MAX);
    partTrack->data[partIndex] = row.id;
    Voice voice{};
    voice.id = doc->takeNextId();
    voice.trackId = row.id;
    doc->put(kRecordVoice, voice.id, &voice, nullptr, nullptr, UINT32_MAX);

    Array<uint8_t> keep, frets;
    keep.init(w->allocator);
    frets.init(w->allocator);
    if (row.kind == kTrackStrings) {
        fretNotes(w, row, notes, count, &keep, &frets);
    } else {
        keep.pushZeroed(count);
        std::memset(keep.data, 1, count);
    }
    // Clip starts: 0 and every marker on a bar line that no note of the part spans.
    Array<int64_t> starts;
    starts.init(w->allocator);
    starts.push(0);
    for (const Marker& mk : doc->markers) {
        if (mk.tick <= 0 || mk.tick >= w->songEnd || doc->meters.barStart(doc->meters.barOf(mk.tick)) != mk.tick)
            continue;
        bool spanned = false;
        for (uint32_t i = 0; i < count && !spanned; ++i)
            spanned = rescale(m, notes[i].start) < mk.tick && rescale(m, notes[i].end) > mk.tick;
        if (!spanned && mk.tick != starts.data[starts.count - 1]) starts.push(mk.tick);
    }
    Array<ClipSpan> clips;
    clips.init(w->allocator);
    for (uint32_t s = 0; s < starts.count; ++s) {
        const int64_t from = starts.data[s];
        const int64_t to = s + 1 < starts.count ? starts.data[s + 1] : w->songEnd;
        bool owns = false;
        for (uint32_t i = 0; i < count && !owns; ++i) {
            const int64_t t = rescale(m, notes[i].start);
            owns = keep.data[i] && t >= from && (t < to || s + 1 == starts.count);
        }
        if (!owns) continue;
        ClipContent content{};
        content.id = doc->takeNextId();
        content.trackId = row.id;
        content.length = std::max<int64_t>(to - from, 1);
        doc->put(kRecordClipContent, content.id, &content, nullptr, nullptr, UINT32_MAX);
        Placement p{};
        p.id = doc->takeNextId();
        p.voice = voice.id;
        p.clip = content.id;
        p.start = from;
        doc->put(kRecordPlacement, p.id, &p, nullptr, nullptr, UINT32_MAX);
        clips.push({from, to, content.id});
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!keep.data[i]) continue;
        const int64_t start = rescale(m, notes[i].start);
        const ClipSpan* clip = nullptr;
        for (const ClipSpan& c : clips)
            if (start >= c.start) clip = &c;
        if (!clip) {
            ++w->report->notesDropped;
            continue;
        }
        EntitySnapshot e;
        e.clear();
        e.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        e.noteCore.start = start - clip->start;
        e.noteCore.length = std::max<int64_t>(1, rescale(m, notes[i].end) - start);
        e.noteCore.velocity = notes[i].velocity ? notes[i].velocity : 1;
        e.noteCore.pitch = notes[i].key;
        e.noteClip.clip = int32_t(clip->clip);
        if (row.kind == kTrackDrums) {
            uint32_t piece, technique;
            drumPieceOfNote(notes[i].key, &piece, &technique);
            const int32_t lane = Track::laneOfPiece(row, piece);
            if (lane < 0) {
                ++w->report->notesDropped;
                continue;
            }
            e.mask |= ComponentBit::kStringFret;
            e.stringFret.string = uint8_t(lane);
            e.stringFret.fret = int8_t(technique);
        } else if (row.kind == kTrackStrings) {
            e.mask |= ComponentBit::kStringFret;
            e.stringFret.string = frets.data[2 * i];
            e.stringFret.fret = int8_t(frets.data[2 * i + 1]);
        }
        if (storeEntity(doc, &e)) ++w->report->notesPut;
        else ++w->report->notesDropped;
    }
    (void)controls;
    (void)controlCount;
    ++w->report->tracks;
    keep.free();
    frets.free();
    starts.free();
    clips.free();
}

void attachLyrics(Writer* w, const Array<uint32_t>& partTrack) {
    MidiParse* m = w->m;
    Document* doc = w->doc;
    bool anyLyric = false;
    for (const ParsedLyric& l : m->lyrics) anyLyric |= !l.fromText;
    for (const ParsedLyric& l : m->lyrics) {
        if (l.fromText && !(m->karaoke && !anyLyric)) continue;
        const int64_t tick = rescale(m, l.tick);
        uint64_t best = 0;
        int64_t bestDistance = 241;
        for (int pass = 0; pass < 2 && !best; ++pass) {
            for (uint32_t p = 0; p < m->parts.count; ++p) {
                if (!partTrack.data[p] || (m->parts.data[p].track == int16_t(l.track)) != (pass == 0)) continue;
                for (const Placement& pl : doc->placements) {
                    const Voice* v = nullptr;
                    for (const Voice& voice : doc->voices)
                        if (voice.id == pl.voice) v = &voice;
                    if (!v || v->trackId != partTrack.data[p]) continue;
                    const StoredClip* c = doc->clipById(pl.clip);
                    if (!c) continue;
                    for (uint64_t h : c->notes) {
                        EntitySnapshot e;
                        doc->entities.get(h, &e);
                        if (e.mask & ComponentBit::kLyric) continue;
                        int64_t d = pl.start + e.noteCore.start - tick;
                        if (d < 0) d = -d;
                        if (d < bestDistance) {
                            bestDistance = d;
                            best = h;
                        }
                    }
                }
            }
        }
        if (!best) continue;
        EntitySnapshot e;
        doc->entities.get(best, &e);
        e.mask |= ComponentBit::kLyric;
        std::memset(&e.lyric, 0, sizeof e.lyric);
        std::memcpy(e.lyric.text, l.text, sizeof e.lyric.text - 1);
        e.lyric.hyphen = l.hyphen;
        doc->putEntity(best, &e, nullptr);
    }
}

}  // namespace

int32_t writeMidiSong(MidiParse* m, Document* doc, MidiImportReport* report) {
    Writer w{m, doc, report, allocatorOrDefault(doc->allocator), 0};
    putTimeRows(&w);
    int64_t end = 0;
    for (const ParsedNote& n : m->notes) end = std::max(end, rescale(m, n.end));
    const int64_t last = end < 2 ? 0 : end - 1;
    w.songEnd = doc->meters.barStart(doc->meters.barOf(last) + 1);
    std::sort(m->notes.data, m->notes.data + m->notes.count, [](const ParsedNote& a, const ParsedNote& b) {
        if (a.part != b.part) return a.part < b.part;
        if (a.start != b.start) return a.start < b.start;
        return a.key < b.key;
    });
    std::sort(m->controls.data, m->controls.data + m->controls.count,
              [](const ParsedControl& a, const ParsedControl& b) {
                  if (a.part != b.part) return a.part < b.part;
                  if (a.tick != b.tick) return a.tick < b.tick;
                  return a.order < b.order;
              });
    Array<uint32_t> partTrack;
    partTrack.init(w.allocator);
    partTrack.pushZeroed(m->parts.count);
    uint32_t n = 0, c = 0;
    for (uint32_t p = 0; p < m->parts.count; ++p) {
        const uint32_t firstNote = n;
        while (n < m->notes.count && m->notes.data[n].part == p) ++n;
        const uint32_t firstControl = c;
        while (c < m->controls.count && m->controls.data[c].part == p) ++c;
        if (n == firstNote) continue;
        putPart(&w, p, m->notes.data + firstNote, n - firstNote, m->controls.data + firstControl, c - firstControl,
                &partTrack);
    }
    // Lanes after every note: the order in which the song file stores entities.
    c = 0;
    for (uint32_t p = 0; p < m->parts.count; ++p) {
        const uint32_t firstControl = c;
        while (c < m->controls.count && m->controls.data[c].part == p) ++c;
        if (partTrack.data[p]) putAutomation(&w, p, partTrack.data[p], m->controls.data + firstControl, c - firstControl);
    }
    attachLyrics(&w, partTrack);
    partTrack.free();
    doc->rebuildSyncTempo();
    return report->notesPut ? kMidiImported : kMidiNothingToImport;
}

int32_t readMidiFile(const void* data, uint64_t length, Document* doc, MidiImportReport* report) {
    Allocator* allocator = allocatorOrDefault(doc->allocator);
    MidiParse* m = static_cast<MidiParse*>(allocator->alloc(allocator->user, sizeof(MidiParse), alignof(MidiParse)));
    KV_CHECK(m);
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->names.init(allocator);
    m->parts.init(allocator);
    m->notes.init(allocator);
    m->controls.init(allocator);
    m->tempos.init(allocator);
    m->meters.init(allocator);
    m->keys.init(allocator);
    m->markers.init(allocator);
    m->lyrics.init(allocator);
    int32_t result = data ? parseMidiFile(static_cast<const uint8_t*>(data), length, m) : kMidiNotMidi;
    if (result == 0) {
        MidiImportReport local{};
        result = writeMidiSong(m, doc, &local);
        if (report) *report = local;
    }
    m->names.free();
    m->parts.free();
    m->notes.free();
    m->controls.free();
    m->tempos.free();
    m->meters.free();
    m->keys.free();
    m->markers.free();
    m->lyrics.free();
    allocator->free(allocator->user, m, sizeof(MidiParse));
    return result;
}

const char* midiFileResultText(int32_t result) {
    switch (result) {
        case kMidiImported: return "The MIDI file was imported.";
        case kMidiNotMidi: return "This file is not a MIDI file.";
        case kMidiUnsupported: return "This kind of MIDI file is not supported (format 2 or SMPTE time).";
        case kMidiDamaged: return "This MIDI file is damaged.";
        case kMidiNothingToImport: return "This MIDI file holds no notes that can be imported.";
        default: return "This MIDI file cannot be imported.";
    }
}

}  // namespace kv
