// The chord symbols of a voice in song ticks, the working records of a
// writer call, and the tie lookup the writers ask while writing notes.

#include "core/io/export/ExportNotes.h"

namespace kv {

void initExportContext(ExportContext* ctx, const Document* doc, Array<uint8_t>* out, ExportReport* report,
                       Allocator* allocator, bool cleanRhythm) {
    Allocator* a = allocatorOrDefault(allocator);
    ctx->doc = doc;
    ctx->out = out;
    ctx->report = report;
    ctx->allocator = a;
    ctx->trackIndices.init(a);
    ctx->barStarts.init(a);
    ctx->tempoChangeTicks.init(a);
    ctx->steppedTempo = TempoMap{};
    ctx->steppedTempo.points.init(a);
    ctx->cleanRhythm = cleanRhythm;
    ctx->slurInfo.init(a);
    ctx->usedSlurs.init(a);
}

void freeExportContext(ExportContext* ctx) {
    ctx->trackIndices.free();
    ctx->barStarts.free();
    ctx->tempoChangeTicks.free();
    ctx->steppedTempo.free();
    ctx->slurInfo.free();
    ctx->usedSlurs.free();
}

void initVoiceExport(VoiceExport* voice, Allocator* allocator, uint32_t trackIndex) {
    voice->notes.init(allocator);
    voice->chords.init(allocator);
    initRhythmResult(&voice->notation, allocator);
    voice->trackIndex = trackIndex;
}

void freeVoiceExport(VoiceExport* voice) {
    voice->notes.free();
    voice->chords.free();
    freeRhythmResult(&voice->notation);
}

void gatherVoiceChords(ExportContext* ctx, int32_t voiceId, Array<ExportChord>* out) {
    const Document& doc = *ctx->doc;
    for (const Placement& p : doc.placements) {
        if (p.voice != uint32_t(voiceId) || (p.flags & kPlacementMuted)) continue;
        const StoredClip* clip = doc.clipById(p.clip);
        if (!clip || clip->length <= 0) continue;
        const int64_t span = doc.placementLength(p);
        for (int64_t r = 0; r < span; r += clip->length) {
            for (uint64_t id : clip->chords) {
                const Chord& chord = doc.entities.component<Chord>(id);
                if (chord.start < clip->length && r + chord.start < span)
                    out->push(ExportChord{p.start + r + chord.start, &chord});
            }
        }
    }
    // Insertion sort: chords of one tick keep their gathering order.
    for (uint32_t i = 1; i < out->count; ++i) {
        const ExportChord moving = (*out)[i];
        uint32_t at = i;
        while (at > 0 && moving.tick < (*out)[at - 1].tick) {
            (*out)[at] = (*out)[at - 1];
            --at;
        }
        (*out)[at] = moving;
    }
}

bool continuesInNextBeat(const RhythmResult& notation, uint32_t bar, uint32_t beat, int32_t noteIndex) {
    const RhythmBar& here = notation.bars[bar];
    uint32_t next = 0;
    if (beat + 1 < here.beatCount) {
        next = here.firstBeat + beat + 1;
    } else if (bar + 1 < notation.bars.count && notation.bars[bar + 1].beatCount > 0) {
        next = notation.bars[bar + 1].firstBeat;
    } else {
        return false;
    }
    const NotatedBeat& b = notation.beats[next];
    for (uint32_t k = 0; k < b.segmentCount; ++k) {
        const uint64_t s = notation.segments[b.firstSegment + k];
        if (segmentTied(s) && segmentTag(s) == uint32_t(noteIndex)) return true;
    }
    return false;
}

}  // namespace kv
