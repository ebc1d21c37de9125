// The notes a voice sounds, laid out in song ticks for the Guitar Pro
// writers: clips repeated over their placements, the verse of each pass,
// drum hits as MIDI notes, frets out of range moved to another string, and
// slurs carried as hammer-ons and pull-offs.

#include <cstdlib>
#include <cstring>

#include "core/io/export/ExportNotes.h"
#include "core/l10n/TextCut.h"
#include "core/model/DrumPieces.h"

namespace kv {

namespace {

using CB = ComponentBit;

bool usedBefore(ExportContext* ctx, uint32_t slur) {
    for (int32_t id : ctx->usedSlurs)
        if (uint32_t(id) == slur) return true;
    ctx->usedSlurs.push(int32_t(slur));
    return false;
}

// Counts the clip's slurs that no note shows as a hammer-on or pull-off,
// each slur row once per call however often its clip is placed.
void countLostSlurs(ExportContext* ctx, const StoredClip& clip) {
    const Document& doc = *ctx->doc;
    for (const Slur& slur : doc.slurs) {
        if (slur.clip != clip.id) continue;
        int64_t a = 0, b = 0;
        if (!doc.slurEnds(slur, nullptr, nullptr, &a, &b)) continue;
        if (usedBefore(ctx, slur.id)) continue;
        bool expressed = false;
        for (uint32_t i = 0; i < clip.notes.count && !expressed; ++i) {
            const uint64_t id = clip.notes[i];
            const int64_t s = doc.entities.component<NoteCore>(id).start;
            const bool legato = i < ctx->slurInfo.count && ctx->slurInfo[i].direction != 0;
            const uint32_t bits = (doc.entities.mask(id) & CB::kArticulations)
                                      ? doc.entities.component<Articulations>(id).bits
                                      : 0;
            const bool marked = (bits & (ArticulationBit::kHammerOn | ArticulationBit::kPullOff)) != 0;
            expressed = (a < s && s <= b && legato) || (a <= s && s < b && marked);
        }
        if (!expressed && ctx->report) ++ctx->report->slursLost;
    }
}

void noteFirst(ExportContext* ctx, uint32_t trackIndex, int64_t start, int32_t* count, int32_t* track,
               int32_t* bar) {
    if ((*count)++ == 0) {
        *track = int32_t(trackIndex);
        *bar = int32_t(ctx->doc->meters.barOf(start < 0 ? 0 : start));
    }
}

// A fret the track cannot play goes to the nearest string that reaches the
// pitch, else stays on its string at the nearest fret it has.
void fitFret(ExportContext* ctx, const Track& track, uint32_t trackIndex, ExportNote* n) {
    if (n->fret >= 0 && n->fret <= track.maxFret) return;
    int32_t best = -1;
    int32_t bestFret = 0;
    for (uint32_t j = 0; j < track.count && j < kMaxTrackStrings; ++j) {
        const int32_t f = int32_t(n->pitch) - (int32_t(track.tuning[j]) + track.capo);
        if (f < 0 || f > track.maxFret) continue;
        if (best < 0 || std::abs(int32_t(j) - n->string) < std::abs(best - n->string)) {
            best = int32_t(j);
            bestFret = f;
        }
    }
    ExportReport* r = ctx->report;
    if (best >= 0) {
        n->string = uint8_t(best);
        n->fret = int8_t(bestFret);
        if (r) noteFirst(ctx, trackIndex, n->start, &r->notesMoved, &r->firstMovedTrack, &r->firstMovedBar);
        return;
    }
    n->fret = n->fret < 0 ? 0 : int8_t(track.maxFret);
    if (r) noteFirst(ctx, trackIndex, n->start, &r->notesClamped, &r->firstClampedTrack, &r->firstClampedBar);
}

void copyLyric(const EntitySnapshot& s, uint64_t pass, ExportNote* n) {
    const int32_t line = s.resolveVerse(uint32_t(pass > UINT32_MAX ? UINT32_MAX : pass));
    if (line < 0) return;
    bool hyphen = false;
    const char* text = s.lyricText(uint32_t(line), &hyphen);
    copyCut(n->lyric, sizeof n->lyric, text, false);
    n->lyricHyphen = hyphen;
}

void copyComponents(const Document& doc, uint64_t id, const EntitySnapshot& s, const Track& track, ExportNote* n) {
    if (s.mask & CB::kArticulations) n->articulations = s.articulations.bits;
    n->legatoStart = (n->articulations & (ArticulationBit::kHammerOn | ArticulationBit::kPullOff)) != 0;
    if (s.mask & CB::kBend) {
        n->bend = s.bend;
        n->hasBend = s.bend.count != 0;
    }
    if (s.mask & CB::kOrnament) std::memcpy(&n->ornament, &s.ornament, sizeof n->ornament);
    if (s.mask & CB::kNoteText) n->text = doc.entities.component<NoteText>(id).text;
    if (s.mask & CB::kFingering)
        n->fingering = s.fingering.finger | uint32_t(s.fingering.pluck) << 8 | uint32_t(s.fingering.hand) << 16;
    if (track.kind != kTrackDrums && !n->pitchOnly && (s.mask & CB::kTechniqueChoice))
        n->technique = s.techniqueChoice.technique;
    if (!(s.mask & CB::kGraces)) return;
    n->graces = s.graces;
    if (n->pitchOnly) return;
    const uint32_t count = s.graces.count < 8 ? s.graces.count : 8;
    for (uint32_t g = count; g-- > 0;) {
        if (s.graces.notes[g].string != s.stringFret.string) continue;
        n->stringGrace = s.graces.notes[g];
        n->hasStringGrace = true;
        break;
    }
}

// A note a slur reaches with a change of fret makes the latest earlier note
// on its string start the hammer-on or pull-off.
void markLegatoStarts(Array<ExportNote>* out) {
    for (uint32_t k = 0; k < out->count; ++k) {
        const ExportNote& to = (*out)[k];
        if (!to.slurredFromPrevious) continue;
        int32_t from = -1;
        for (uint32_t j = 0; j < out->count; ++j) {
            const ExportNote& n = (*out)[j];
            if (j == k || n.string != to.string || n.start >= to.start) continue;
            if (from < 0 || n.start > (*out)[uint32_t(from)].start) from = int32_t(j);
        }
        if (from >= 0) (*out)[uint32_t(from)].legatoStart = true;
    }
}

}  // namespace

void gatherVoiceNotes(ExportContext* ctx, uint32_t trackIndex, int32_t voiceId, Array<ExportNote>* out) {
    const Document& doc = *ctx->doc;
    KV_CHECK(trackIndex < doc.tracks.count);
    const Track& track = doc.tracks[trackIndex];
    if (doc.placements.count == 0) return;
    const bool drums = track.kind == kTrackDrums;
    const bool keys = track.kind == kTrackKeys;
    EntitySnapshot s;
    for (const Placement& p : doc.placements) {
        if (p.voice != uint32_t(voiceId) || (p.flags & kPlacementMuted)) continue;
        const StoredClip* clip = doc.clipById(p.clip);
        if (!clip || clip->length <= 0) continue;
        const int64_t span = doc.placementLength(p);
        bool slurred = false;
        ctx->slurInfo.clear();
        if (!drums && doc.slurs.count) {
            slurred = doc.slurLegato(clip->id, &ctx->slurInfo);
            if (slurred) countLostSlurs(ctx, *clip);
        }
        const uint64_t versesBefore = doc.loopsBefore(p.voice, p.clip, p.start);
        for (int64_t r = 0; r < span; r += clip->length) {
            for (uint32_t i = 0; i < clip->notes.count; ++i) {
                const uint64_t id = clip->notes[i];
                doc.entities.get(id, &s);
                const int64_t start = s.noteCore.start;
                if (start + r >= span) continue;
                const bool fretted = (s.mask & CB::kStringFret) != 0;
                if (!fretted && !keys) continue;
                ExportNote n;
                std::memset(static_cast<void*>(&n), 0, sizeof n);
                n.start = p.start + r + start;
                const int64_t stop = start + s.noteCore.length < span - r ? start + s.noteCore.length : span - r;
                n.end = p.start + r + stop;
                n.velocity = s.noteCore.velocity;
                if (s.mask & (CB::kLyric | CB::kVerses)) copyLyric(s, uint64_t(r / clip->length) + versesBefore, &n);
                n.pitch = s.noteCore.pitch;
                if (fretted) {
                    n.string = s.stringFret.string;
                    n.fret = s.stringFret.fret;
                } else {
                    n.pitchOnly = true;
                    n.fret = int8_t(s.noteCore.pitch);
                }
                if (drums) {
                    const DrumPiece* piece = Track::lanePiece(track, n.string);
                    if (!piece || n.fret < 0 || n.fret >= piece->techniqueCount) {
                        if (ctx->report) ++ctx->report->notesDropped;
                        continue;
                    }
                    n.fret = int8_t(piece->techniques[n.fret].note);
                } else if (!n.pitchOnly) {
                    fitFret(ctx, track, trackIndex, &n);
                }
                copyComponents(doc, id, s, track, &n);
                n.slurredFromPrevious = slurred && i < ctx->slurInfo.count && ctx->slurInfo[i].direction != 0;
                out->push(n);
            }
        }
    }
    markLegatoStarts(out);
}

}  // namespace kv
