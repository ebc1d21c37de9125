#include <cstdio>
#include <cstring>

#include "core/io/export/ExportNotes.h"
#include "core/io/gp/GpifWriter.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/NoteEffects.h"

namespace kv {

namespace {

using AB = ArticulationBit;

constexpr uint32_t kMaxBeatNotes = 64;
constexpr uint32_t kRestDynamic = 6;
constexpr uint8_t kGraceVelocityFallback = 95;
constexpr uint32_t kLyricBuffer = 40;

const char* const kDynamics[9] = {"", "PPP", "PP", "P", "MP", "MF", "F", "FF", "FFF"};
const char* const kSteps[12] = {"C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B"};

struct BeatNote {
    ExportNote* note;
    bool continuation;  // tied from the beat before
    bool lastSegment;   // does not go on into the next beat
};

// The note's ornament from the image the gathering keeps.
Ornament exportOrnament(const ExportNote& n) {
    static_assert(sizeof(Ornament) == sizeof n.ornament);
    Ornament o;
    std::memcpy(&o, &n.ornament, sizeof o);
    return o;
}

void appendText(Array<char>* text, const char* s) { text->pushMany(s, uint32_t(std::strlen(s))); }

void enableProperty(Array<char>* text, const char* name) {
    gpifAppendFormat(text, "<Property name=\"%s\"><Enable /></Property>\n", name);
}

uint32_t dynamicIndex(uint32_t velocity) {
    // Nearest integer to (v + 1) / 16, halves up (the value is never negative).
    const uint32_t index = (velocity + 1 + 8) / 16;
    return index < 1 ? 1 : index > 8 ? 8 : index;
}

uint32_t midiCut(int32_t pitch) { return pitch < 0 ? 0u : pitch > 127 ? 127u : uint32_t(pitch); }

void concertPitch(Array<char>* text, uint32_t pitch) {
    const uint32_t cls = pitch % 12;
    const bool sharp = cls == 1 || cls == 3 || cls == 6 || cls == 8 || cls == 10;
    gpifAppendFormat(text,
                     "<Property name=\"ConcertPitch\"><Pitch><Step>%s</Step><Accidental>%s</Accidental>"
                     "<Octave>%u</Octave></Pitch></Property>\n",
                     kSteps[cls], sharp ? "#" : "", pitch / 12);
    gpifAppendFormat(text, "<Property name=\"Midi\"><Number>%u</Number></Property>\n", pitch);
}

uint32_t drumNoteIndex(GpifTrackLists* lists, uint8_t midi) {
    for (uint32_t i = 0; i < lists->drumNotes.count; ++i)
        if (lists->drumNotes[i] == midi) return i;
    lists->drumNotes.push(midi);
    return lists->drumNotes.count - 1;
}

bool sameChord(const Chord& a, const Chord& b) {
    return std::strncmp(a.name, b.name, Chord::kNameBytes) == 0 && a.hasFrets == b.hasFrets && a.fret == b.fret &&
           std::memcmp(a.frets, b.frets, sizeof a.frets) == 0;
}

uint32_t diagramIndex(GpifTrackLists* lists, const Chord* chord) {
    for (uint32_t i = 0; i < lists->diagrams.count; ++i)
        if (sameChord(*lists->diagrams[i], *chord)) return i;
    lists->diagrams.push(chord);
    return lists->diagrams.count - 1;
}

// Segments of the beat as a list of distinct notes (by string, or by pitch
// on drum and keys tracks). Answers how many were listed.
uint32_t listNotes(GpifWriter* w, const Track& track, VoiceExport* voice, uint32_t bar, uint32_t beat,
                   const NotatedBeat& nb, BeatNote* list) {
    const RhythmResult& r = voice->notation;
    const bool byPitch = track.kind == kTrackDrums || track.kind == kTrackKeys;
    uint32_t count = 0;
    for (uint32_t s = 0; s < nb.segmentCount; ++s) {
        const uint64_t segment = r.segments[nb.firstSegment + s];
        const uint32_t index = uint32_t(segment & 0xffffffffu);
        const bool tied = (segment >> 32) & 1;
        ExportNote* n = &voice->notes[index];
        bool keep = !(track.kind == kTrackStrings && !n->pitchOnly && n->string >= track.count);
        const int32_t key = byPitch ? int32_t(uint8_t(n->fret)) : int32_t(n->string);
        for (uint32_t i = 0; keep && i < count; ++i) {
            const int32_t other = byPitch ? int32_t(uint8_t(list[i].note->fret)) : int32_t(list[i].note->string);
            if (other != key) continue;
            if (!tied && list[i].continuation) {
                list[i] = BeatNote{n, false, !continuesInNextBeat(r, bar, beat, int32_t(index))};
                keep = false;
                n = nullptr;
            } else {
                keep = false;
            }
        }
        if (keep && count == kMaxBeatNotes) keep = false;
        if (keep) {
            list[count++] = BeatNote{n, tied, !continuesInNextBeat(r, bar, beat, int32_t(index))};
        } else if (n && !tied && w->report) {
            ++w->report->notesDropped;
        }
    }
    return count;
}

int32_t notePitch(const Track& t, const ExportNote& n) {
    if (t.kind == kTrackDrums || n.pitchOnly) return uint8_t(n.fret);
    const uint32_t s = n.string < kMaxTrackStrings ? n.string : 0;
    return int32_t(t.capo) + n.fret + int32_t(t.tuning[s]);
}

void writeGraceBeats(GpifWriter* w, const Track& track, uint32_t slot, const BeatNote* list, uint32_t count,
                     Array<char>* beatList) {
    uint32_t levels = 0;
    const ExportNote* decider = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i].continuation || list[i].note->graces.count <= levels) continue;
        levels = list[i].note->graces.count;
        decider = list[i].note;
    }
    if (!levels) return;
    const char* placement = decider->graces.notes[0].offset >= 0 ? "OnBeat" : "BeforeBeat";
    GpifTrackLists* lists = &w->trackLists[slot];
    const bool drums = track.kind == kTrackDrums;
    Array<char> ids;
    ids.init(w->allocator);
    for (uint32_t level = 0; level < levels; ++level) {
        ids.clear();
        uint8_t velocity = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (list[i].continuation) continue;
            const ExportNote& n = *list[i].note;
            const int32_t g = int32_t(n.graces.count) - int32_t(levels) + int32_t(level);
            if (g < 0) continue;
            const GraceNote& grace = n.graces.notes[g];
            if (!velocity) velocity = grace.velocity;
            const uint32_t id = w->nextNoteId++;
            appendIdToList(&ids, id);
            gpifAppendFormat(&w->notes, "<Note id=\"%u\">\n", id);
            if (drums) {
                const DrumPiece* piece = Track::lanePiece(track, grace.string);
                const uint8_t midi =
                    piece && grace.fret < piece->techniqueCount ? piece->techniques[grace.fret].note : uint8_t(0);
                gpifAppendFormat(&w->notes, "<InstrumentArticulation>%u</InstrumentArticulation>\n",
                                 drumNoteIndex(lists, midi));
            } else {
                appendText(&w->notes, "<InstrumentArticulation>0</InstrumentArticulation>\n");
            }
            appendText(&w->notes, "<Properties>\n");
            if (drums || track.kind == kTrackKeys || n.pitchOnly) {
                concertPitch(&w->notes, midiCut(grace.fret));
            } else {
                const bool inRange = grace.string < track.count;
                const uint32_t s = inRange ? grace.string : 0;
                gpifAppendFormat(&w->notes, "<Property name=\"Fret\"><Fret>%u</Fret></Property>\n", grace.fret);
                gpifAppendFormat(&w->notes, "<Property name=\"String\"><String>%u</String></Property>\n",
                                 track.count - 1u - (inRange ? grace.string : 0u));
                gpifAppendFormat(&w->notes, "<Property name=\"Midi\"><Number>%u</Number></Property>\n",
                                 midiCut(int32_t(track.capo) + grace.fret + track.tuning[s]));
                if (grace.flags & GraceFlag::kDead) enableProperty(&w->notes, "Muted");
                if (grace.flags & GraceFlag::kLegato) enableProperty(&w->notes, "HopoOrigin");
                if (grace.flags & GraceFlag::kSlide)
                    appendText(&w->notes, "<Property name=\"Slide\"><Flags>2</Flags></Property>\n");
            }
            appendText(&w->notes, "</Properties>\n</Note>\n");
        }
        const uint32_t beatId = w->nextBeatId++;
        gpifAppendFormat(&w->beats, "<Beat id=\"%u\">\n<GraceNotes>%s</GraceNotes>\n<Dynamic>%s</Dynamic>\n", beatId,
                         placement, kDynamics[dynamicIndex(velocity ? velocity : kGraceVelocityFallback)]);
        gpifAppendFormat(&w->beats, "<Rhythm ref=\"%u\" />\n<Notes>", rhythmId(w, 4, 0, 0, 0));
        w->beats.pushMany(ids.data, ids.count);
        appendText(&w->beats, "</Notes>\n</Beat>\n");
        appendIdToList(beatList, beatId);
    }
    ids.free();
}

uint32_t greatestDivisor(uint32_t a, uint32_t b) {
    while (b) {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The beat's value, dots and tuplet. A beat that no value gives (a short
// remainder the notation writes as a sixty-fourth) gets the ratio that makes
// its value last exactly its length; otherwise every later beat of the bar
// would be read that much late.
uint32_t beatRhythm(GpifWriter* w, const NotatedBeat& nb) {
    const uint8_t value = nb.value < 6 ? nb.value : 6;
    uint32_t num = nb.tupletCount >= 2 ? nb.tupletCount : 0;
    uint32_t den = num ? (nb.tupletNormal ? nb.tupletNormal : 2) : 0;
    const uint32_t base = (3840u >> value) * (nb.dots ? 3u : 2u) / 2u;
    const double nominal = num ? double(base) * den / num : double(base);
    const double off = nominal - double(nb.length);
    if (nb.length > 0 && nb.length <= 3840 * 4 && (off >= 1.0 || off <= -1.0)) {
        const uint32_t length = uint32_t(nb.length);
        const uint32_t g = greatestDivisor(base, length);
        if (base / g <= 255 && length / g <= 255) num = base / g, den = length / g;
    }
    return rhythmId(w, nb.value, nb.dots, uint8_t(num), uint8_t(den));
}

void writeFloat(Array<char>* text, const char* name, double value) {
    gpifAppendFormat(text, "<Property name=\"%s\"><Float>%.6g</Float></Property>\n", name, value);
}

void writeBend(GpifWriter* w, const Bend& bend) {
    const uint32_t n = bend.count < 8 ? bend.count : 8;
    Array<char>* t = &w->notes;
    auto offset = [&](uint32_t i) { return bend.points[i].position / 10.0; };
    auto value = [&](uint32_t i) { return bend.points[i].cents * 0.5; };
    enableProperty(t, "Bended");
    writeFloat(t, "BendOriginOffset", offset(0));
    writeFloat(t, "BendOriginValue", value(0));
    if (n >= 3) {
        uint32_t m = 1;
        for (uint32_t i = 2; n >= 4 && i + 1 < n; ++i) {
            const int32_t c = bend.points[i].cents, best = bend.points[m].cents;
            if ((c < 0 ? -c : c) > (best < 0 ? -best : best)) m = i;
        }
        const bool plateau = n == 4 && bend.points[1].cents == bend.points[2].cents;
        writeFloat(t, "BendMiddleOffset1", offset(plateau ? 1 : m));
        writeFloat(t, "BendMiddleOffset2", offset(plateau ? 2 : m));
        writeFloat(t, "BendMiddleValue", value(m));
        if ((n > 4 || (n == 4 && !plateau)) && w->report) ++w->report->bendsSimplified;
    }
    writeFloat(t, "BendDestinationOffset", n == 1 ? 100.0 : offset(n - 1));
    writeFloat(t, "BendDestinationValue", n == 1 ? value(0) : value(n - 1));
}

uint32_t writeNote(GpifWriter* w, const Track& track, uint32_t slot, const BeatNote& b) {
    const ExportNote& n = *b.note;
    const bool drums = track.kind == kTrackDrums;
    const bool first = !b.continuation;
    const uint32_t a = n.articulations;
    const Ornament orn = exportOrnament(n);
    Array<char>* t = &w->notes;
    const uint32_t id = w->nextNoteId++;
    gpifAppendFormat(t, "<Note id=\"%u\">\n", id);
    if (!b.lastSegment || b.continuation)
        gpifAppendFormat(t, "<Tie origin=\"%s\" destination=\"%s\" />\n", b.lastSegment ? "false" : "true",
                         b.continuation ? "true" : "false");
    if (!drums) {
        if (a & AB::kLetRing) appendText(t, "<LetRing />\n");
        if (first && (a & AB::kVibrato)) appendText(t, "<Vibrato>Slight</Vibrato>\n");
    }
    // Ghost hits are common on drums and the reader takes them there too.
    if (first && (a & AB::kGhost)) appendText(t, "<AntiAccent>Normal</AntiAccent>\n");
    if (first) {
        const uint32_t accent = ((a & AB::kStaccato) ? 1u : 0u) | ((a & AB::kMarcato) ? 4u : 0u) |
                                ((a & AB::kAccent) ? 8u : 0u) | ((a & AB::kTenuto) ? 16u : 0u);
        if (accent) gpifAppendFormat(t, "<Accent>%u</Accent>\n", accent);
    }
    if (drums)
        gpifAppendFormat(t, "<InstrumentArticulation>%u</InstrumentArticulation>\n",
                         drumNoteIndex(&w->trackLists[slot], uint8_t(n.fret)));
    else
        appendText(t, "<InstrumentArticulation>0</InstrumentArticulation>\n");
    if (first && !drums && orn.trill) {
        // The open string plus the other fret: the capo is not counted in.
        int32_t trill = orn.trillStep + (n.pitchOnly ? int32_t(uint8_t(n.fret)) : int32_t(n.fret));
        if (!n.pitchOnly) trill += track.tuning[n.string < kMaxTrackStrings ? n.string : 0];
        if (trill >= 0 && trill <= 127) gpifAppendFormat(t, "<Trill>%d</Trill>\n", trill);
    }
    appendText(t, "<Properties>\n");
    if (drums || n.pitchOnly) {
        concertPitch(t, midiCut(uint8_t(n.fret)));
    } else {
        gpifAppendFormat(t, "<Property name=\"Fret\"><Fret>%u</Fret></Property>\n", uint32_t(uint8_t(n.fret)));
        gpifAppendFormat(t, "<Property name=\"Midi\"><Number>%u</Number></Property>\n", midiCut(notePitch(track, n)));
        gpifAppendFormat(t, "<Property name=\"String\"><String>%u</String></Property>\n", track.count - 1u - n.string);
    }
    if (!drums) {
        if (a & AB::kDeadNote) enableProperty(t, "Muted");
        if (a & AB::kPalmMute) enableProperty(t, "PalmMuted");
        if (first) {
            if (a & AB::kTap) enableProperty(t, "Tapped");
            const uint32_t harmonicBits = AB::kHarmonic | AB::kArtificialHarmonic | AB::kTappedHarmonic |
                                          AB::kSemiHarmonic | AB::kPinchHarmonic;
            if (a & harmonicBits) {
                uint32_t hfret = (a & AB::kHarmonicFretMask) >> AB::kHarmonicFretShift;
                if (!hfret) hfret = 12;
                const char* type = "Pinch";
                uint32_t fret = 0;
                if (a & AB::kHarmonic) type = "Natural", fret = uint32_t(uint8_t(n.fret));
                else if (a & AB::kArtificialHarmonic) type = "Artificial", fret = hfret;
                else if (a & AB::kTappedHarmonic) type = "Tap", fret = hfret;
                else if (a & AB::kSemiHarmonic) type = "Semi";
                gpifAppendFormat(t, "<Property name=\"HarmonicFret\"><HFret>%u</HFret></Property>\n", fret);
                gpifAppendFormat(t, "<Property name=\"HarmonicType\"><HType>%s</HType></Property>\n", type);
            }
        }
        uint32_t slide = 0;
        if (b.lastSegment) slide += (a & AB::kSlideToNext) ? 2 : (a & AB::kShiftSlide) ? 1 : 0;
        if (first) {
            slide += (a & AB::kSlideOut) ? 4 : (a & AB::kSlideOutUp) ? 8 : 0;
            slide += (a & AB::kSlideIn) ? 16 : (a & AB::kSlideInAbove) ? 32 : 0;
        }
        if (slide) gpifAppendFormat(t, "<Property name=\"Slide\"><Flags>%u</Flags></Property>\n", slide);
        if (b.lastSegment && n.legatoStart) enableProperty(t, "HopoOrigin");
        if (first && n.legatoEnd) enableProperty(t, "HopoDestination");
        if (first && n.hasBend && n.bend.count >= 1) writeBend(w, n.bend);
    }
    appendText(t, "</Properties>\n</Note>\n");
    if (first && w->report) ++w->report->notesWritten;
    return id;
}

// The first listed note that starts here and carries the mark, or null.
template <class Has>
const ExportNote* markNote(const BeatNote* list, uint32_t count, Has has) {
    for (uint32_t i = 0; i < count; ++i)
        if (!list[i].continuation && has(*list[i].note)) return list[i].note;
    return nullptr;
}

void writeBeatMarks(GpifWriter* w, const Track& track, const BeatNote* list, uint32_t count) {
    Array<char>* t = &w->beats;
    const bool drums = track.kind == kTrackDrums;
    const ExportNote* text = markNote(list, count, [](const ExportNote& n) { return n.text && n.text[0]; });
    const ExportNote* tremolo = markNote(list, count, [](const ExportNote& n) { return exportOrnament(n).tremolo != 0; });
    const ExportNote* strum =
        drums ? nullptr : markNote(list, count, [](const ExportNote& n) { return exportOrnament(n).strum != 0; });
    const ExportNote* pick = markNote(
        list, count, [](const ExportNote& n) { return (n.articulations & (AB::kPickUp | AB::kPickDown)) != 0; });
    const ExportNote* rasgueado = drums ? nullptr : markNote(list, count, [](const ExportNote& n) {
        return rasgueadoPattern(exportOrnament(n).rasgueado) != nullptr;
    });
    const ExportNote* technique =
        drums ? nullptr : markNote(list, count, [](const ExportNote& n) { return n.technique != 0; });
    const ExportNote* lyric = markNote(list, count, [](const ExportNote& n) { return n.lyric[0] != 0; });
    if (text) {
        char buffer[33] = {};
        std::memcpy(buffer, text->text, 32);
        appendText(t, "<FreeText>");
        appendCdata(t, buffer);
        appendText(t, "</FreeText>\n");
    }
    if (tremolo) {
        const uint8_t v = exportOrnament(*tremolo).tremolo;
        gpifAppendFormat(t, "<Tremolo>%s</Tremolo>\n", v <= 8 ? "1/2" : v <= 16 ? "1/4" : "1/8");
    }
    const uint8_t strumKind = strum ? exportOrnament(*strum).strum : 0;
    if (strumKind == 3 || strumKind == 4) gpifAppendFormat(t, "<Arpeggio>%s</Arpeggio>\n", strumKind == 3 ? "Down" : "Up");
    if (lyric) {
        char syllable[33] = {};
        std::memcpy(syllable, lyric->lyric, 32);
        char buffer[kLyricBuffer];
        std::snprintf(buffer, sizeof buffer, "%s%s", syllable, lyric->lyricHyphen ? "-" : "");
        appendText(t, "<Lyrics><Line>");
        appendCdata(t, buffer);
        appendText(t, "</Line></Lyrics>\n");
        if (w->report) ++w->report->lyricSyllables;
    }
    const bool brush = strumKind == 1 || strumKind == 2;
    if (technique || brush || pick || rasgueado) {
        appendText(t, "<Properties>\n");
        if (technique) enableProperty(t, technique->technique == 1 ? "Slapped" : "Popped");
        if (brush)
            gpifAppendFormat(t, "<Property name=\"Brush\"><Direction>%s</Direction></Property>\n",
                             strumKind == 1 ? "Down" : "Up");
        if (pick)
            gpifAppendFormat(t, "<Property name=\"PickStroke\"><Direction>%s</Direction></Property>\n",
                             (pick->articulations & AB::kPickUp) ? "Up" : "Down");
        if (rasgueado) {
            appendText(t, "<Property name=\"Rasgueado\"><Rasgueado>");
            appendText(t, rasgueadoPattern(exportOrnament(*rasgueado).rasgueado)->key);
            appendText(t, "</Rasgueado></Property>\n");
        }
        appendText(t, "</Properties>\n");
    }
    if (strumKind && exportOrnament(*strum).strumSpan)
        gpifAppendFormat(t, "<XProperties><XProperty id=\"%s\"><Int>%u</Int></XProperty></XProperties>\n",
                         strumKind <= 2 ? "687935489" : "687931393", uint32_t(exportOrnament(*strum).strumSpan));
}

}  // namespace

void writeGpifBeat(GpifWriter* w, uint32_t slot, VoiceExport* voice, uint32_t bar, uint32_t beat,
                   Array<char>* beatList) {
    const RhythmResult& r = voice->notation;
    const Track& track = w->doc->tracks[voice->trackIndex];
    const NotatedBeat& nb = r.beats[r.bars[bar].firstBeat + beat];
    BeatNote list[kMaxBeatNotes];
    const uint32_t count = listNotes(w, track, voice, bar, beat, nb, list);
    writeGraceBeats(w, track, slot, list, count, beatList);

    uint32_t noteIds[kMaxBeatNotes];
    for (uint32_t i = 0; i < count; ++i) noteIds[i] = writeNote(w, track, slot, list[i]);

    uint32_t dynamic = kRestDynamic;
    if (count) {
        const ExportNote* n = markNote(list, count, [](const ExportNote&) { return true; });
        dynamic = dynamicIndex((n ? n : list[0].note)->velocity);
    }
    const Chord* chord = nullptr;
    for (const ExportChord& c : voice->chords) {
        if (c.tick >= nb.start && c.tick < nb.start + nb.length) {
            chord = c.chord;
            break;
        }
    }
    const uint32_t beatId = w->nextBeatId++;
    Array<char>* t = &w->beats;
    gpifAppendFormat(t, "<Beat id=\"%u\">\n<Dynamic>%s</Dynamic>\n", beatId, kDynamics[dynamic]);
    if (chord) gpifAppendFormat(t, "<Chord>%u</Chord>\n", diagramIndex(&w->trackLists[slot], chord));
    gpifAppendFormat(t, "<Rhythm ref=\"%u\" />\n", beatRhythm(w, nb));
    if (count) {
        appendText(t, "<Notes>");
        for (uint32_t i = 0; i < count; ++i) gpifAppendFormat(t, i ? " %u" : "%u", noteIds[i]);
        appendText(t, "</Notes>\n");
    }
    writeBeatMarks(w, track, list, count);
    appendText(t, "</Beat>\n");
    appendIdToList(beatList, beatId);
}

}  // namespace kv
