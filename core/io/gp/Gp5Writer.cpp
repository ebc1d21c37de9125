#include "core/io/gp/Gp5Writer.h"

#include <algorithm>
#include <cstring>

#include "core/io/export/RhythmNotation.h"
#include "core/io/gp/Gp5Bytes.h"
#include "core/io/gp/Gp5Write.h"
#include "core/model/Document.h"

// The .gp5 writer's entry: which bars and tracks the file holds, the
// notation of every voice it writes, and the file from its version text to
// the last measure.

namespace kv {

namespace {

constexpr uint32_t kVoicesPerTrack = 2;
constexpr int64_t kTempoStep = 960;

// A tuplet .gp5 can say: its beats carry only the count, and the reader
// takes the normal from it.
bool writableTuplet(const TupletSpan& s) {
    if (s.count == s.normal) return true;
    if (s.count == 3) return s.normal == 2;
    if (s.count >= 5 && s.count <= 7) return s.normal == 4;
    if (s.count >= 9 && s.count <= 13) return s.normal == 8;
    return false;
}

void setBars(ExportContext* ctx) {
    const Document& doc = *ctx->doc;
    // The last tick the song holds: before the end of its placements, or its last marker.
    int64_t lastTick = doc.songEndTick() - 1;
    if (doc.markers.count) lastTick = std::max(lastTick, doc.markers[doc.markers.count - 1].tick);
    const uint64_t last = lastTick < 0 ? 0 : doc.meters.barOf(lastTick);
    // The reader refuses longer files; what lies beyond is left out.
    const uint32_t bars = uint32_t(std::min<uint64_t>(last + 1, kGp5MaxBars));
    ctx->barStarts.grow(uint64_t(bars) + 1);
    for (uint32_t m = 0; m <= bars; ++m) ctx->barStarts.push(doc.meters.barStart(m));
}

// First two voices of a track, in table order; answers how many it has.
uint32_t trackVoices(const Document& doc, uint32_t trackId, int32_t voices[kVoicesPerTrack]) {
    voices[0] = voices[1] = -1;
    uint32_t n = 0;
    for (const Voice& v : doc.voices) {
        if (v.trackId != trackId) continue;
        if (n < kVoicesPerTrack) voices[n] = int32_t(v.id);
        ++n;
    }
    return n;
}

void prepareVoice(ExportContext* ctx, uint32_t w, uint32_t slot, int32_t voice, const uint8_t* meters,
                  VoiceExport* v) {
    const Document& doc = *ctx->doc;
    Allocator* a = ctx->allocator;
    const uint32_t trackIndex = v->trackIndex;
    if (voice >= 0) {
        gatherVoiceNotes(ctx, trackIndex, voice, &v->notes);
        gatherVoiceChords(ctx, voice, &v->chords);
    }
    Array<RhythmEvent> events;
    events.init(a);
    events.grow(v->notes.count);
    for (uint32_t i = 0; i < v->notes.count; ++i) events.push(RhythmEvent{v->notes[i].start, v->notes[i].end, i});
    Array<int64_t> splits;
    splits.init(a);
    if (w == 0 && slot == 0) splits.pushMany(ctx->tempoChangeTicks.data, ctx->tempoChangeTicks.count);
    for (const ExportChord& c : v->chords) splits.push(c.tick);
    Array<TupletSpan> spans;
    spans.init(a);
    if (voice >= 0) collectTupletSpans(doc, uint32_t(voice), &spans);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < spans.count; ++i)
        if (writableTuplet(spans[i])) spans[kept++] = spans[i];
    spans.count = kept;

    const RhythmSettings settings = tabRhythmSettings(ctx->cleanRhythm, meters, spans.data, spans.count);
    const uint32_t bars = ctx->barStarts.count - 1;
    notateRhythm(events.data, events.count, ctx->barStarts.data, bars, splits.data, splits.count, settings,
                 &v->notation);
    events.free();
    splits.free();
    spans.free();

    ExportReport* report = ctx->report;
    if (report) report->rhythmAdjusted += v->notation.adjusted;
    const bool drums = doc.tracks[trackIndex].kind == kTrackDrums;
    for (uint32_t i = 0; i < v->notes.count; ++i) {
        const EventTiming& t = v->notation.eventTimes[i];
        // Past the last bar the file can hold.
        if (!t.valid && report) ++report->notesDropped;
        if (drums || !t.staccato) continue;
        ExportNote& n = v->notes[i];
        if (n.articulations & ArticulationBit::kStaccato) continue;
        n.articulations |= ArticulationBit::kStaccato;
        if (report) ++report->staccatoAdded;
    }
}

void freeVoices(Array<VoiceExport>* voices) {
    for (VoiceExport& v : *voices) freeVoiceExport(&v);
    voices->free();
}

}  // namespace

bool writeGp5Body(ExportContext* ctx, const char* title) {
    const Document& doc = *ctx->doc;
    Allocator* a = ctx->allocator;
    ExportReport* report = ctx->report;
    setBars(ctx);
    const uint32_t bars = ctx->barStarts.count - 1;
    for (uint32_t i = 0; i < doc.tracks.count; ++i) {
        // Keys have no strings, and the reader takes no more tracks than this.
        if (doc.tracks[i].kind == kTrackKeys || ctx->trackIndices.count == kGp5MaxTracks) {
            if (report) ++report->tracksSkipped;
            continue;
        }
        ctx->trackIndices.push(int32_t(i));
    }
    const uint32_t tracks = ctx->trackIndices.count;
    if (!tracks) return false;

    doc.tempo.stepRamps(kTempoStep, &ctx->steppedTempo);
    for (const TempoPoint& p : ctx->steppedTempo.points)
        if (p.tick > 0) ctx->tempoChangeTicks.push(p.tick);

    Gp5Lyrics lyrics;
    gatherGp5Lyrics(doc, ctx->trackIndices.data, tracks, a, &lyrics);
    if (report) {
        report->lyricsDropped = lyrics.dropped;
        report->lyricSyllables += lyrics.syllables;
    }
    Gp5Channel table[kGp5Channels];
    Array<uint8_t> channels;
    channels.init(a);
    channels.pushZeroed(tracks);
    assignGp5Channels(doc, ctx->trackIndices.data, tracks, table, channels.data);

    Array<uint8_t>* out = ctx->out;
    writeGp5Header(out, doc, title, lyrics, table, bars, tracks);
    writeGp5MeasureHeaders(out, doc, ctx->barStarts.data, bars);
    writeGp5Tracks(out, doc, ctx->trackIndices.data, tracks, channels.data);
    freeGp5Lyrics(&lyrics);
    channels.free();

    Array<uint8_t> meters;
    meters.init(a);
    meters.grow(uint64_t(bars) * 2);
    for (uint32_t m = 0; m < bars; ++m) {
        const Meter meter = doc.meters.meterAt(m);
        meters.push(meter.numerator);
        meters.push(meter.denominator);
    }
    Array<VoiceExport> voices;
    voices.init(a);
    VoiceExport* v = voices.pushZeroed(tracks * kVoicesPerTrack);
    for (uint32_t w = 0; w < tracks; ++w) {
        int32_t ids[kVoicesPerTrack];
        const uint32_t n = trackVoices(doc, doc.tracks[uint32_t(ctx->trackIndices[w])].id, ids);
        if (n > kVoicesPerTrack && report) report->voicesDropped += int32_t(n - kVoicesPerTrack);
        for (uint32_t slot = 0; slot < kVoicesPerTrack; ++slot) {
            VoiceExport* ve = &v[w * kVoicesPerTrack + slot];
            initVoiceExport(ve, a, uint32_t(ctx->trackIndices[w]));
            prepareVoice(ctx, w, slot, ids[slot], meters.data, ve);
        }
    }
    meters.free();

    for (uint32_t m = 0; m < bars; ++m) {
        for (uint32_t w = 0; w < tracks; ++w) {
            const uint32_t trackIndex = uint32_t(ctx->trackIndices[w]);
            writeGp5Voice(ctx, trackIndex, v[w * kVoicesPerTrack], m, w == 0);
            writeGp5Voice(ctx, trackIndex, v[w * kVoicesPerTrack + 1], m, false);
            gpPutByte(out, 0);
        }
    }
    if (report) {
        report->tracksWritten = int32_t(tracks);
        report->barsWritten = int32_t(bars);
    }
    freeVoices(&voices);
    return true;
}

bool writeGuitarPro5(const Document& doc, const char* title, Allocator* allocator, Array<uint8_t>* out,
                     ExportReport* report, bool clean) {
    if (report) std::memset(report, 0, sizeof *report);
    ExportContext ctx;
    initExportContext(&ctx, &doc, out, report, allocator, clean);
    const bool written = writeGp5Body(&ctx, title);
    freeExportContext(&ctx);
    return written;
}

}  // namespace kv
