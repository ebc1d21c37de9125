// Smart parts play generated notes, with a timing and dynamics of their own
// that derive from the part's seed, the tick and the note number alone.

#include <cmath>

#include "core/audio/performance/PerformanceBuild.h"
#include "core/model/Document.h"
#include "core/smart/SmartEngine.h"
#include "core/smart/SmartStyles.h"

namespace kv {

namespace {

constexpr uint32_t kMaxSmartNotes = 0xFFFFFF;
constexpr int64_t kSmartDrumTicks = 240;

void envelope(PerfEvent* e, uint8_t curve) {
    const float d = float(e->endSeconds - e->startSeconds);
    if (curve == 1) {
        e->levelPoints[0] = {0.0f, 0.55f};
        e->levelPoints[1] = {0.55f * d, 1.0f};
        e->levelPoints[2] = {d, 0.6f};
        e->levelPointCount = 3;
    } else if (curve >= 2) {
        e->levelPoints[0] = {0.0f, 0.5f};
        e->levelPoints[1] = {d, 1.0f};
        e->levelPointCount = 2;
    }
}

}  // namespace

void makeSmartPartEvents(PerformanceBuild* b) {
    const Document& doc = *b->doc;
    Performance* p = b->perf;
    if (doc.smartParts.count == 0) return;
    SmartChordArray spans;
    spans.init(p->allocator);
    chordsFromAllTracks(doc, &spans);
    Array<SmartNote> notes;
    notes.init(p->allocator);
    for (const SmartPart& part : doc.smartParts) {
        if (p->truncated) break;
        uint32_t trackCount = 0;
        const int32_t n = doc.find(kRecordTrack, part.track, &trackCount);
        if (n < 0 || uint32_t(n) >= kMaxEventTracks || uint32_t(n) >= p->tracks.count) continue;
        const TrackPlay& T = p->tracks[uint32_t(n)];
        if (T.silenced && !b->keyed[uint32_t(n)]) continue;
        const Track& track = doc.tracks[uint32_t(n)];
        const bool drums = T.kind == kTrackDrums, keys = T.kind == kTrackKeys;
        bool soloLane = false;
        if (drums)
            for (const LaneMix& l : T.lanes) soloLane = soloLane || (l.flags & 2);
        generateSmartPart(doc, part, spans, &notes);
        const StyleFeel feel = smartStyleParams(part.style);
        const double scale = part.feel == 1 ? 1.0 : 1.7;
        const uint32_t count = notes.count < kMaxSmartNotes ? notes.count : kMaxSmartNotes;
        for (uint32_t i = 0; i < count; ++i) {
            const SmartNote& sn = notes[i];
            PerfEvent e{};
            int64_t length = sn.length;
            if (drums) {
                if (sn.string < 16) {
                    const uint8_t flags = T.lanes[sn.string].flags;
                    if ((flags & 1) || (soloLane && !(flags & 2))) continue;
                    e.kitElement = track.laneElement[sn.string];
                }
                length = kSmartDrumTicks;
            }
            e.string = keys ? kNoString : sn.string;
            e.fret = uint8_t(sn.fret);
            e.pitch = sn.pitch;
            e.velocity = sn.velocity ? sn.velocity : 1;
            e.articulations = sn.flags;
            e.startTick = sn.tick;
            e.endTick = sn.tick + length;
            e.startSeconds = secondsAtTick(*b, e.startTick);
            e.endSeconds = secondsAtTick(*b, e.endTick);
            if (T.instrumentClass != kClassSoundFont && T.instrumentClass != kClassSoundFontDrums)
                envelope(&e, sn.curve);
            if (part.feel) {
                double bias;
                if (drums) {
                    bias = b->pieceRole[e.kitElement] == kRoleBackbeat ? feel.snare : feel.drums;
                } else {
                    const bool together = (i > 0 && notes[i - 1].tick == sn.tick) ||
                                          (i + 1 < notes.count && notes[i + 1].tick == sn.tick);
                    bias = together || keys ? feel.chord : feel.single;
                }
                const uint64_t a = (uint64_t(part.seed) << 32) ^ (uint64_t(uint32_t(sn.tick)) * 0x100000001B3ull);
                const uint64_t bb = a ^ (uint64_t(i) * 0x9E3779B97F4A7C15ull);
                const double shift = scale *
                                     (bias + 3.0 * (unitRandom(a ^ 0xA5A5A5A5ull) + unitRandom(a) - 1.0) +
                                      1.2 * (unitRandom(bb ^ 0x5A5A5A5Aull) + unitRandom(bb) - 1.0)) /
                                     1000.0;
                const double dur = e.endSeconds - e.startSeconds;
                e.startSeconds = e.startSeconds + shift > 0 ? e.startSeconds + shift : 0.0;
                e.endSeconds = e.startSeconds + dur;
                e.startTick = tickAtSeconds(*b, e.startSeconds);
                e.endTick = tickAtSeconds(*b, e.endSeconds);
                const int64_t wrapped = ((sn.tick % 7680) + 7680) % 7680;
                const double phase = double(part.seed % 628) / 100.0 + 2.0 * M_PI * double(wrapped) / 7680.0;
                const double v = sn.velocity * (1.0 + 0.04 * scale * std::sin(phase) +
                                                0.06 * scale * (2.0 * unitRandom(bb ^ 0x3C3C3C3Cull) - 1.0));
                e.velocity = uint8_t(v < 1 ? 1 : v > 127 ? 127 : std::lround(v));
            }
            e.note = 0;
            e.source = int32_t(part.id);
            e.part = kPartSmart;
            e.pass = uint16_t(i >> 16);
            e.copy = int16_t(uint16_t(i & 0xFFFF));
            e.channel = T.channel;
            e.instrumentClass = T.instrumentClass;
            e.track = uint8_t(n);
            if (!appendEvent(b, e)) break;
        }
    }
    notes.free();
    spans.free();
}

}  // namespace kv
