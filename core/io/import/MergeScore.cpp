#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/edit/AmpPresets.h"
#include "core/edit/PatchEdit.h"
#include "core/io/import/MergeState.h"
#include "core/l10n/TextCut.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/Patch.h"

// The song-level half of the assembly: song information, the bars in
// playing order with their meters, keys, tempo and markers, the runs of bars
// that become clips, the tracks with their voices and placements, and the
// mixer automation. What goes into each clip is in MergeNotes.cpp.

namespace kv {

namespace {

constexpr double kDefaultTempo = 120.0;
constexpr uint32_t kMaxBarBeats = 99;
constexpr uint32_t kMaxImportFret = 36;
constexpr uint32_t kAmpDeviceKind = 2;
constexpr int64_t kMaxTempoTick = INT32_MAX;  // tempo rows are keyed by a 32-bit tick

int64_t roundTicks(double x) { return roundImportTicks(x); }

void copyCutText(char* out, uint32_t size, const char* text, uint32_t textSize, uint32_t limit) {
    copyImportText(out, size, text, textSize, limit);
}

void buildBuckets(Allocator* a, uint32_t bars, uint32_t count, const uint32_t* barOf, uint32_t stride,
                  BarBuckets* out) {
    out->first.init(a);
    out->items.init(a);
    uint32_t* first = out->first.pushZeroed(bars + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t bar = *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(barOf) + uint64_t(i) * stride);
        KV_CHECK(bar < bars);
        ++first[bar + 1];
    }
    for (uint32_t b = 0; b < bars; ++b) first[b + 1] += first[b];
    out->items.pushZeroed(count);
    Array<uint32_t> fill;
    fill.init(a);
    fill.pushMany(first, bars);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t bar = *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(barOf) + uint64_t(i) * stride);
        out->items[fill[bar]++] = i;
    }
    fill.free();
}

void freeBuckets(BarBuckets* b) {
    b->first.free();
    b->items.free();
}

template <class T>
void bucketsOf(const MergeState& m, const Array<T>& records, BarBuckets* out) {
    const uint32_t* bars = records.count ? &records.data[0].bar : nullptr;
    buildBuckets(m.allocator, m.model->bars.count, records.count, bars, sizeof(T), out);
}

void putSongInfo(MergeState* m) {
    const ImportScore& s = *m->model;
    if (!s.subtitle[0] && !s.artist[0] && !s.composer[0] && !s.arranger[0]) return;
    SongInfo info{};
    info.id = 1;
    copyCutText(info.subtitle, sizeof info.subtitle, s.subtitle, sizeof s.subtitle, 63);
    copyCutText(info.artist, sizeof info.artist, s.artist, sizeof s.artist, 63);
    copyCutText(info.composer, sizeof info.composer, s.composer, sizeof s.composer, 63);
    copyCutText(info.arranger, sizeof info.arranger, s.arranger, sizeof s.arranger, 63);
    if (SongInfo::isValid(info)) m->doc->put(kRecordSongInfo, 1, &info, nullptr, nullptr, UINT32_MAX);
}

void layOutBars(MergeState* m) {
    const ImportScore& s = *m->model;
    const uint32_t n = s.bars.count;
    m->barBeats.pushZeroed(n);
    m->sourceStart.pushZeroed(n);
    double at = 0;
    for (uint32_t b = 0; b < n; ++b) {
        const ImportBar& bar = s.bars[b];
        KV_CHECK(isMeterValid(bar.numerator, bar.denominator));
        const double beat = 3840.0 / bar.denominator;
        double need = std::ceil(bar.contentLength / beat - 1e-6);
        if (!(need >= 0)) need = 0;
        const double beats = std::min<double>(kMaxBarBeats, std::max<double>(bar.numerator, need));
        m->barBeats[b] = uint8_t(beats);
        m->sourceStart[b] = at;
        at += double(m->barBeats[b]) * beat;
    }
}

void putMeters(MergeState* m) {
    const ImportScore& s = *m->model;
    int64_t at = 0;
    uint32_t prevBeats = 0;
    uint32_t prevDen = 0;
    m->playStart.grow(m->order.count + 1);
    for (uint32_t w = 0; w < m->order.count; ++w) {
        const uint32_t b = m->order[w];
        m->playStart.push(at);
        const uint32_t beats = m->barBeats[b];
        const uint32_t den = s.bars[b].denominator;
        if (w == 0 || beats != prevBeats || den != prevDen) {
            Meter row{};
            row.bar = w;
            row.numerator = uint8_t(beats);
            row.denominator = uint8_t(den);
            row.pickup = (w == 0 && s.pickup && m->order.count > 1) ? 1 : 0;
            m->doc->put(kRecordMeter, w, &row, nullptr, nullptr, UINT32_MAX);
        }
        prevBeats = beats;
        prevDen = den;
        at += mergeBarTicks(*m, b);
    }
    m->playStart.push(at);
}

void putKeys(MergeState* m) {
    const ImportScore& s = *m->model;
    Array<uint16_t> keyCode;  // fifths + 8, minor in bit 8
    keyCode.init(m->allocator);
    keyCode.pushZeroed(s.bars.count);
    uint16_t key = 8;
    for (uint32_t b = 0; b < s.bars.count; ++b) {
        const ImportBar& bar = s.bars[b];
        if (bar.hasKey && bar.keyFifths >= -7 && bar.keyFifths <= 7)
            key = uint16_t((bar.keyFifths + 8) | (bar.keyMinor ? 0x100 : 0));
        keyCode[b] = key;
    }
    uint16_t prev = 8;
    for (uint32_t w = 0; w < m->order.count; ++w) {
        const uint16_t k = keyCode[m->order[w]];
        if (k == prev) continue;
        KeySignature row{};
        row.bar = w;
        row.fifths = int8_t(int32_t(k & 0xFF) - 8);
        row.minor = (k & 0x100) ? 1 : 0;
        m->doc->put(kRecordKeySignature, w, &row, nullptr, nullptr, UINT32_MAX);
        prev = k;
    }
    keyCode.free();
}

void putTempo(MergeState* m) {
    const ImportScore& s = *m->model;
    double bpm = s.tempo;
    if (!std::isfinite(bpm) || bpm < 1 || bpm > 2000) bpm = kDefaultTempo;
    TempoPointRow first{};
    first.tick = 0;
    first.bpm = bpm;
    first.ramp = s.tempoRamp ? 1 : 0;
    m->doc->put(kRecordTempoPoint, 0, &first, nullptr, nullptr, UINT32_MAX);
    if (!s.tempos.count) return;
    BarBuckets byBar;
    bucketsOf(*m, s.tempos, &byBar);
    for (uint32_t w = 0; w < m->order.count; ++w) {
        const uint32_t b = m->order[w];
        for (uint32_t j = byBar.first[b]; j < byBar.first[b + 1]; ++j) {
            const ImportTempo& t = s.tempos[byBar.items[j]];
            const int64_t tick = m->playStart[w] + roundTicks(t.offset);
            if (tick < 0 || tick > kMaxTempoTick) continue;
            TempoPointRow row{};
            row.tick = tick;
            row.bpm = (t.bpm > 0 && std::isfinite(t.bpm)) ? t.bpm : m->doc->tempo.bpmAt(double(tick));
            row.ramp = t.ramp ? 1 : 0;
            m->doc->put(kRecordTempoPoint, uint32_t(tick), &row, nullptr, nullptr, UINT32_MAX);
        }
    }
    freeBuckets(&byBar);
}

bool hasMarkerAt(const Document& doc, int64_t tick) {
    const Marker* first = doc.markers.begin();
    const Marker* last = doc.markers.end();
    const Marker* it = std::lower_bound(first, last, tick, [](const Marker& mk, int64_t t) { return mk.tick < t; });
    return it != last && it->tick == tick;
}

void putMarkers(MergeState* m) {
    const ImportScore& s = *m->model;
    m->report->markers = int32_t(s.markers.count);
    if (!s.markers.count) return;
    BarBuckets byBar;
    bucketsOf(*m, s.markers, &byBar);
    for (uint32_t w = 0; w < m->order.count; ++w) {
        const uint32_t b = m->order[w];
        for (uint32_t j = byBar.first[b]; j < byBar.first[b + 1]; ++j) {
            const ImportMarker& mk = s.markers[byBar.items[j]];
            const int64_t tick = m->playStart[w];
            if (hasMarkerAt(*m->doc, tick)) continue;
            Marker row{};
            row.id = m->doc->takeNextId();
            row.color = mk.color & 0xFFFFFF;
            row.tick = tick;
            char name[48];
            copyCutText(name, sizeof name, mk.name, sizeof mk.name, 47);
            Marker::setName(row, name);
            m->doc->put(kRecordMarker, row.id, &row, nullptr, nullptr, UINT32_MAX);
        }
    }
    freeBuckets(&byBar);
}

void markTiedInto(MergeState* m) {
    const ImportScore& s = *m->model;
    const uint32_t n = s.bars.count;
    m->tiedInto.pushZeroed(n);
    for (const ImportNote& note : s.notes) {
        if (note.endBar <= note.startBar) continue;
        const uint32_t stop = std::min(note.endBar, n);
        for (uint32_t b = note.startBar + 1; b < stop; ++b) m->tiedInto[b] = 1;
        if (note.endOffset > 0 && note.endBar < n) m->tiedInto[note.endBar] = 1;
    }
}

void findRuns(MergeState* m) {
    const ImportScore& s = *m->model;
    for (uint32_t k = 0; k < m->order.count; ++k) {
        const uint32_t b = m->order[k];
        const ImportBar& bar = s.bars[b];
        bool joins = k > 0 && b == m->order[k - 1] + 1 && !bar.repeatStart && !bar.endings &&
                     !(bar.marks & ~kImportMarkFine) && (!bar.sectionStart || m->tiedInto[b]);
        if (joins) {
            const ImportBar& prev = s.bars[b - 1];
            joins = !prev.endings && !prev.repeatCount && !(prev.marks & kImportMarkFine) && !prev.toCoda && !prev.jump;
        }
        if (joins)
            ++m->runs[m->runs.count - 1].count;
        else
            m->runs.push(MergeRun{k, b, 1});
    }
    m->coverStart.pushZeroed(s.bars.count);
    for (uint32_t& c : m->coverStart) c = UINT32_MAX;
    for (const MergeRun& r : m->runs)
        for (uint32_t b = r.sourceBar; b < r.sourceBar + r.count; ++b)
            m->coverStart[b] = std::min(m->coverStart[b], r.sourceBar);
}

uint32_t notePiece(const ImportNote& n) {
    if (n.hasDrumPiece) return n.drumPiece;
    uint32_t piece = 0;
    uint32_t technique = 0;
    drumPieceOfNote(n.fret, &piece, &technique);
    return piece;
}

void makeTrackRow(MergeState* m, uint32_t t, Track* row) {
    const ImportScore& s = *m->model;
    const ImportTrack& it = s.tracks[t];
    char name[48];
    copyCutText(name, sizeof name, it.name, sizeof it.name, 47);
    if (it.isKeys) {
        int32_t low = 128;
        int32_t high = -1;
        for (const ImportNote& n : s.notes) {
            if (n.track != t) continue;
            low = std::min<int32_t>(low, n.fret);
            high = std::max<int32_t>(high, n.fret);
        }
        if (high < 0) {
            low = 60;
            high = 71;
        } else {
            low = low / 12 * 12;
            high = std::min(127, high / 12 * 12 + 11);
        }
        m->doc->makeKeysTrack(row, name[0] ? name : "Keys", it.program & 0x7F, uint32_t(low), uint32_t(high));
    } else if (it.isDrums) {
        m->doc->makeDrumTrack(row, name[0] ? name : "Drums", 0);
        bool used[256] = {};
        for (const ImportNote& n : s.notes)
            if (n.track == t) used[notePiece(n) & 0xFF] = true;
        uint8_t pieces[kMaxDrumLanes];
        const uint32_t count = lanesForPieces(used, pieces, kMaxDrumLanes, nullptr);
        Track::setDrumLanes(*row, pieces, count);
    } else {
        m->doc->makeStringTrack(row, name[0] ? name : "Guitar", 0);
        if (it.stringCount >= 1 && it.stringCount <= kMaxTrackStrings) {
            row->count = it.stringCount;
            // Clear the default's strings past the count: the song file keeps
            // only the strings a track has, so stale ones would not survive a save.
            std::memset(row->tuning, 0, sizeof row->tuning);
            std::memcpy(row->tuning, it.tuning, it.stringCount);
        }
        row->capo = it.capo;
        uint32_t maxFret = it.maxFret;
        for (const ImportNote& n : s.notes)
            if (n.track == t) maxFret = std::max<uint32_t>(maxFret, n.fret);
        row->maxFret = uint8_t(std::min(maxFret, kMaxImportFret));
        row->program = it.program & 0x7F;
    }
    row->volume = std::min<uint8_t>(it.volume, 127);
    row->pan = int8_t(std::clamp<int32_t>(it.pan, -64, 63));
    if (!it.isDrums && it.transpose >= -31 && it.transpose <= 31) row->written = it.transpose;
    if (it.mute) row->flags |= kTrackMuted;
    if (it.solo) row->flags |= kTrackSolo;
    if (it.isKeys && it.leftHandVoices) {
        uint8_t mask = 0;
        uint32_t made = 0;
        for (uint32_t v = 0; v < 4; ++v) {
            if (v != 0 && !(it.voices & (1u << v))) continue;
            if (it.leftHandVoices & (1u << v)) mask |= uint8_t(1u << made);
            ++made;
        }
        if (mask && mask != (1u << made) - 1) row->leftHand = mask;
    }
}

// Per voice: the latest endBar among notes that start before each bar.
void reachBefore(const MergeState& m, uint32_t t, uint32_t v, Array<uint32_t>* reach) {
    const ImportScore& s = *m.model;
    reach->clear();
    reach->pushZeroed(s.bars.count + 1);
    for (const ImportNote& n : s.notes)
        if (n.track == t && n.voice == v && !n.isGrace && n.startBar + 1 <= s.bars.count)
            (*reach)[n.startBar + 1] = std::max((*reach)[n.startBar + 1], n.endBar + 1);
    for (uint32_t b = 1; b <= s.bars.count; ++b) (*reach)[b] = std::max((*reach)[b], (*reach)[b - 1]);
}

bool runStartsNotes(const MergeState& m, uint32_t t, uint32_t v, const MergeRun& r) {
    const ImportScore& s = *m.model;
    const int32_t from = m.noteBarIndex[r.sourceBar];
    const int32_t to = m.noteBarIndex[r.sourceBar + r.count];
    for (int32_t i = from; i < to; ++i)
        if (s.notes[uint32_t(i)].track == t && s.notes[uint32_t(i)].voice == v) return true;
    return false;
}

struct ClipReuse {
    uint32_t sourceBar;
    uint32_t count;
    int32_t clip;
    int32_t next;  // the next entry of the same source bar, -1 none
};

void putTracks(MergeState* m) {
    const ImportScore& s = *m->model;
    Array<ClipReuse> reuse;
    Array<int32_t> reuseHead;  // per source bar: its first entry in reuse
    Array<uint32_t> reach;
    reuse.init(m->allocator);
    reuseHead.init(m->allocator);
    reach.init(m->allocator);
    reuseHead.pushZeroed(s.bars.count);
    for (int32_t& h : reuseHead) h = -1;
    for (uint32_t t = 0; t < s.tracks.count; ++t) {
        const ImportTrack& it = s.tracks[t];
        Track row{};
        makeTrackRow(m, t, &row);
        m->doc->put(kRecordTrack, row.id, &row, nullptr, nullptr, UINT32_MAX);
        m->trackIds.push(int32_t(row.id));
        ++m->report->tracks;
        if (!it.isKeys && !it.isDrums && !(row.flags & kTrackSoundFont) && it.ampPreset >= 0)
            insertImportedAmp(m->doc, row.id, it.ampPreset);
        for (uint32_t v = 0; v < 4; ++v) {
            if (v != 0 && !(it.voices & (1u << v))) continue;
            Voice voice{};
            voice.id = m->doc->takeNextId();
            voice.trackId = row.id;
            m->doc->put(kRecordVoice, voice.id, &voice, nullptr, nullptr, UINT32_MAX);
            for (const ClipReuse& c : reuse) reuseHead[c.sourceBar] = -1;
            reuse.clear();
            reachBefore(*m, t, v, &reach);
            if (!it.isDrums) collectCarried(m, t, v);
            for (const MergeRun& r : m->runs) {
                bool needed = runStartsNotes(*m, t, v, r);
                if (!needed && !it.isDrums) needed = reach[r.sourceBar] > r.sourceBar;
                if (!needed) continue;
                int32_t clip = -1;
                for (int32_t k = reuseHead[r.sourceBar]; k >= 0 && clip < 0; k = reuse[uint32_t(k)].next)
                    if (reuse[uint32_t(k)].count == r.count) clip = reuse[uint32_t(k)].clip;
                if (clip < 0) {
                    ClipContent content{};
                    content.id = m->doc->takeNextId();
                    content.trackId = row.id;
                    int64_t length = 0;
                    for (uint32_t b = r.sourceBar; b < r.sourceBar + r.count; ++b) length += mergeBarTicks(*m, b);
                    content.length = length;
                    m->doc->put(kRecordClipContent, content.id, &content, nullptr, nullptr, UINT32_MAX);
                    reuse.push(ClipReuse{r.sourceBar, r.count, int32_t(content.id), reuseHead[r.sourceBar]});
                    reuseHead[r.sourceBar] = int32_t(reuse.count - 1);
                    clip = int32_t(content.id);
                    fillImportClip(m, t, v, r, content.id, length);
                }
                Placement p{};
                p.id = m->doc->takeNextId();
                p.voice = voice.id;
                p.clip = uint32_t(clip);
                p.start = m->playStart[r.firstPlayed];
                m->doc->put(kRecordPlacement, p.id, &p, nullptr, nullptr, UINT32_MAX);
            }
        }
    }
    reuse.free();
    reuseHead.free();
    reach.free();
}

struct LanePoint {
    int64_t tick;
    int32_t value;
    uint8_t ramp;
};

struct LaneSpec {
    uint8_t target;
    uint8_t number;
};

void appendPoint(Array<LanePoint>* points, LanePoint p) {
    while (points->count && (*points)[points->count - 1].tick >= p.tick) points->pop();
    points->push(p);
}

void putAutomation(MergeState* m) {
    const ImportScore& s = *m->model;
    if (!s.automations.count) return;
    BarBuckets byBar;
    bucketsOf(*m, s.automations, &byBar);
    Array<LanePoint> points;
    Array<uint32_t> inBar;
    points.init(m->allocator);
    inBar.init(m->allocator);
    static const LaneSpec kLanes[] = {{4, 0}, {5, 0}, {3, 0}, {0, 64}, {0, 66}};
    const uint32_t tracks = std::min(m->trackIds.count, s.tracks.count);
    for (uint32_t i = 0; i < tracks; ++i) {
        const Track* row = m->doc->trackById(uint32_t(m->trackIds[i]));
        if (!row) continue;
        const uint32_t trackId = row->id;
        const int32_t starts[] = {row->volume, row->pan, row->program, 0, 0};
        for (uint32_t l = 0; l < 5; ++l) {
            const LaneSpec lane = kLanes[l];
            int32_t current = starts[l];
            bool changed = false;
            points.clear();
            for (uint32_t w = 0; w < m->order.count; ++w) {
                const uint32_t b = m->order[w];
                inBar.clear();
                for (uint32_t j = byBar.first[b]; j < byBar.first[b + 1]; ++j) {
                    const ImportAutomation& a = s.automations[byBar.items[j]];
                    if (a.track == i && a.target == lane.target && a.number == lane.number) inBar.push(byBar.items[j]);
                }
                if (!inBar.count) continue;
                const double barLength = double(mergeBarTicks(*m, b));
                auto timeOf = [&](uint32_t k) {
                    const ImportAutomation& a = s.automations[k];
                    return a.position >= 0 ? a.position * barLength : a.offset;
                };
                std::stable_sort(inBar.begin(), inBar.end(), [&](uint32_t x, uint32_t y) { return timeOf(x) < timeOf(y); });
                for (uint32_t k : inBar) {
                    const ImportAutomation& a = s.automations[k];
                    int64_t tick = m->playStart[w] + roundTicks(timeOf(k));
                    if (tick < 0) tick = 0;
                    if (a.duration > 0 && a.value != current) {
                        appendPoint(&points, LanePoint{tick, current, 1});
                        tick += roundTicks(a.duration);
                    }
                    appendPoint(&points, LanePoint{tick, a.value, 0});
                    current = a.value;
                    if (a.value != starts[l]) changed = true;
                }
            }
            if (!changed || !points.count) continue;
            StoredLane laneRow{};
            laneRow.id = m->doc->takeNextId();
            laneRow.trackId = trackId;
            laneRow.target = lane.target;
            laneRow.number = lane.number;
            const AutomationLane& plain = laneRow;
            if (!m->doc->isLaneValid(plain)) continue;
            m->doc->put(kRecordAutomationLane, plain.id, &plain, nullptr, nullptr, UINT32_MAX);
            const int64_t lastTick = points[points.count - 1].tick;
            const int64_t length = m->doc->meters.barStart(m->doc->meters.barOf(lastTick) + 1);
            const uint32_t clip = m->doc->newAutomation(plain.id, 0, length);
            int32_t prev = starts[l];
            for (const LanePoint& p : points) {
                const bool keep = p.ramp || p.value != prev;
                prev = p.value;
                if (!keep) continue;
                EntitySnapshot e;
                e.clear();
                e.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
                e.automationPoint.tick = p.tick;
                e.automationPoint.value = p.value;
                e.automationPoint.shape = p.ramp ? 1 : 0;
                e.pointClip.clip = int32_t(clip);
                if (!isRecordValid(*m->doc, e)) continue;
                uint64_t h = 0;
                m->doc->newEntityId(&h);
                m->doc->putEntity(h, &e, nullptr);
            }
        }
    }
    points.free();
    inBar.free();
    freeBuckets(&byBar);
}

void freeState(MergeState* m) {
    m->order.free();
    m->barBeats.free();
    m->sourceStart.free();
    m->playStart.free();
    m->tiedInto.free();
    m->runs.free();
    m->coverStart.free();
    m->noteBarIndex.free();
    m->graceOwner.free();
    m->firstGrace.free();
    m->nextGrace.free();
    m->noteEntity.free();
    m->spanning.free();
    m->carriedFirst.free();
    m->carriedItems.free();
    m->trackIds.free();
    m->pendingNotes.free();
    m->pendingChords.free();
    m->pendingOrder.free();
    freeBuckets(&m->chordsByBar);
    freeBuckets(&m->tupletsByBar);
}

}  // namespace

int64_t roundImportTicks(double x) {
    if (!std::isfinite(x)) return 0;
    return int64_t(std::llround(std::clamp(x, -4.0e18, 4.0e18)));
}

uint32_t copyImportText(char* out, uint32_t outSize, const char* text, uint32_t textSize, uint32_t limit) {
    std::memset(out, 0, outSize);
    char scratch[256];
    uint32_t n = 0;
    while (n < textSize && n < sizeof scratch - 1 && text[n]) ++n;
    std::memcpy(scratch, text, n);
    scratch[n] = 0;
    if (n > limit) n = utf8CutLength(scratch, limit);
    if (n > outSize - 1) n = utf8CutLength(scratch, outSize - 1);
    std::memcpy(out, scratch, n);
    return n;
}

int64_t mergeBarTicks(const MergeState& m, uint32_t sourceBar) {
    return int64_t(m.barBeats[sourceBar]) * (3840 / int64_t(m.model->bars[sourceBar].denominator));
}

void insertImportedAmp(Document* doc, uint32_t trackId, int32_t preset) {
    if (preset < 0 || uint32_t(preset) >= ampPresetCount()) return;
    PatchNode node{};
    initPatchNode(&node, kAmpDeviceKind);
    const AmpPreset& p = ampPreset(uint32_t(preset));
    for (uint32_t i = 0; i < kAmpPresetValues; ++i) node.params[i] = p.values[i];
    Patch::insertDevice(doc, trackId, node);
}

int32_t mergeImportedScore(const ImportScore* model, Document* doc, ImportReport* report) {
    MergeState m{};
    m.model = model;
    m.doc = doc;
    m.report = report;
    m.allocator = allocatorOrDefault(doc->allocator);
    Allocator* a = m.allocator;
    m.order.init(a);
    m.barBeats.init(a);
    m.sourceStart.init(a);
    m.playStart.init(a);
    m.tiedInto.init(a);
    m.runs.init(a);
    m.coverStart.init(a);
    m.noteBarIndex.init(a);
    m.graceOwner.init(a);
    m.firstGrace.init(a);
    m.nextGrace.init(a);
    m.noteEntity.init(a);
    m.spanning.init(a);
    m.carriedFirst.init(a);
    m.carriedItems.init(a);
    m.trackIds.init(a);
    m.pendingNotes.init(a);
    m.pendingChords.init(a);
    m.pendingOrder.init(a);

    std::memcpy(report->title, model->title, sizeof report->title);
    report->title[sizeof report->title - 1] = 0;
    std::memcpy(report->artist, model->artist, sizeof report->artist);
    report->artist[sizeof report->artist - 1] = 0;
    putSongInfo(&m);

    playOrder(model->bars, &m.order);
    report->bars = int32_t(model->bars.count);
    report->barsPlayed = int32_t(m.order.count);
    for (const ImportBar& b : model->bars)
        if (b.marks || b.jump || b.toCoda) ++report->navigationBars;
    report->notesSkipped = int32_t(model->skippedNotes);
    report->notesRead = int32_t(model->notes.count) - model->adjustedNotes;

    layOutBars(&m);
    putMeters(&m);
    putKeys(&m);
    putTempo(&m);
    putMarkers(&m);
    markTiedInto(&m);
    findRuns(&m);
    bucketsOf(m, model->chords, &m.chordsByBar);
    bucketsOf(m, model->tuplets, &m.tupletsByBar);
    linkImportGraces(&m);
    putTracks(&m);
    putAutomation(&m);
    putImportSlurs(&m);

    freeState(&m);
    doc->rebuildSyncTempo();
    return report->notesPut == 0 ? kImportNothingToBuild : kImportBuilt;
}

}  // namespace kv
