#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/io/gp/GpifReader.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

using AB = ArticulationBit;

constexpr uint8_t kDrumElements[17][3] = {
    {35, 35, 35}, {38, 91, 37},  {99, 100, 99}, {56, 100, 56}, {102, 103, 102}, {43, 43, 43},
    {45, 45, 45}, {47, 47, 47},  {48, 48, 48},  {50, 50, 50},  {42, 92, 46},    {44, 44, 44},
    {57, 98, 57}, {49, 97, 49},  {55, 95, 55},  {51, 93, 127}, {52, 96, 52},
};

constexpr uint32_t kLegatoFlags = AB::kHammerOn | AB::kPullOff;

// The integer of child `inner` of the note's property `name`.
int32_t propertyInt(const GpifProperties& note, const char* name, const char* inner, int32_t fallback) {
    const XmlNode* p = gpifProperty(note, name);
    return p ? gpifInt(p->childText(inner, nullptr), fallback) : fallback;
}

int32_t semitoneOf(char step) {
    static const int8_t kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    return step >= 'A' && step <= 'G' ? kSteps[step - 'A'] : -1;
}

int32_t drumPitch(const GpifReader* r, const XmlNode* noteNode, const GpifProperties& note, uint32_t track,
                  int32_t midi) {
    const int32_t a = gpifInt(noteNode->childText("InstrumentArticulation", nullptr), -1);
    const Array<uint8_t>& map = r->drumMaps[track];
    if (a >= 0 && uint32_t(a) < map.count) return map[uint32_t(a)];
    if (gpifProperty(note, "Element")) {
        int32_t v = propertyInt(note, "Variation", "Variation", 0);
        if (v < 0 || v > 2) v = 0;
        const int32_t e = propertyInt(note, "Element", "Element", 0);
        return e < 0 || e > 16 ? 38 : kDrumElements[e][v];
    }
    return midi;
}

int32_t keysPitch(const ImportTrack& t, const GpifProperties& note, int32_t s, int32_t f, int32_t midi) {
    if (midi >= 0) return midi;
    if (s >= 0) {
        if (s >= t.stringCount) return -1;
        const int64_t v = int64_t(f) + t.capo + t.tuning[t.stringCount - 1 - s];
        return v < 0 || v > 127 ? -1 : int32_t(v);
    }
    if (const XmlNode* concert = gpifProperty(note, "ConcertPitch")) {
        const XmlNode* pitch = concert->child("Pitch");
        if (!pitch) return -1;
        const int32_t semitone = semitoneOf(pitch->childText("Step", "")[0]);
        if (semitone < 0) return -1;
        int64_t value = semitone + 12 * int64_t(gpifInt(pitch->childText("Octave", nullptr), 5));
        for (const char* c = pitch->childText("Accidental", ""); *c; ++c)
            value += *c == '#' ? 1 : *c == 'x' ? 2 : *c == 'b' ? -1 : 0;
        return value < INT32_MIN || value > INT32_MAX ? -1 : int32_t(value);
    }
    if (gpifProperty(note, "Octave") && gpifProperty(note, "Tone")) {
        const int64_t v = 12 * int64_t(propertyInt(note, "Octave", "Number", 0)) + propertyInt(note, "Tone", "Step", 0);
        return v < INT32_MIN || v > INT32_MAX ? -1 : int32_t(v);
    }
    return -1;
}

uint32_t readArticulations(const XmlNode* note, const GpifProperties& properties, uint32_t flags) {
    if (gpifProperty(properties, "Muted")) flags |= AB::kDeadNote;
    if (gpifProperty(properties, "PalmMuted")) flags |= AB::kPalmMute;
    if (gpifProperty(properties, "Tapped")) flags |= AB::kTap;
    if (note->child("LetRing")) flags |= AB::kLetRing;
    if (note->child("Vibrato")) flags |= AB::kVibrato;
    const char* anti = note->childText("AntiAccent", nullptr);
    if (anti && (anti[0] == 'n' || anti[0] == 'N')) flags |= AB::kGhost;
    const int32_t accent = gpifInt(note->childText("Accent", nullptr), 0);
    if (accent & 1) flags |= AB::kStaccato;
    if (accent & 4) flags |= AB::kMarcato;
    if (accent & 8) flags |= AB::kAccent;
    if (accent & 16) flags |= AB::kTenuto;
    if (const XmlNode* harmonic = gpifProperty(properties, "HarmonicType")) {
        const char* type = harmonic->childText("HType", "");
        if (std::strcmp(type, "Natural") == 0) {
            flags |= AB::kHarmonic;
        } else if (std::strcmp(type, "Pinch") == 0) {
            flags |= AB::kPinchHarmonic;
        } else if (std::strcmp(type, "Semi") == 0) {
            flags |= AB::kSemiHarmonic;
        } else if (std::strcmp(type, "Artificial") == 0 || std::strcmp(type, "Tap") == 0) {
            flags |= type[0] == 'A' ? AB::kArtificialHarmonic : AB::kTappedHarmonic;
            const XmlNode* fret = gpifProperty(properties, "HarmonicFret");
            double h = fret ? gpifReal(fret->childText("HFret", nullptr), 12) : 12;
            h = h >= 1 && h <= 24 ? std::round(h) : 12;
            if (h != 12) flags |= uint32_t(h) << AB::kHarmonicFretShift;
        }
    }
    if (const XmlNode* slide = gpifProperty(properties, "Slide")) {
        const int32_t g = gpifInt(slide->childText("Flags", nullptr), 0);
        if (g & 2) flags |= AB::kSlideToNext;
        else if (g & 1) flags |= AB::kShiftSlide;
        if (g & 4) flags |= AB::kSlideOut;
        else if (g & 8) flags |= AB::kSlideOutUp;
        if (g & 16) flags |= AB::kSlideIn;
        else if (g & 32) flags |= AB::kSlideInAbove;
    }
    return flags;
}

struct BendPointIn {
    int32_t position;
    int32_t value;
};

void addPoint(BendPointIn* points, uint32_t* count, double offset, double value) {
    double q = std::round(10 * offset), w = std::round(2 * value);
    q = q < 0 ? 0 : q > 1000 ? 1000 : q;
    w = w < -2400 ? -2400 : w > 2400 ? 2400 : w;
    const BendPointIn p{int32_t(q), int32_t(w)};
    if (*count == 0) {
        points[(*count)++] = p;
        return;
    }
    BendPointIn& last = points[*count - 1];
    if (last.position < p.position) points[(*count)++] = p;
    else if (p.value != last.value) points[(*count)++] = BendPointIn{last.position, p.value};
}

}  // namespace

double propertyFloat(const GpifProperties& node, const char* prefix, const char* name, double fallback) {
    char full[64];
    std::snprintf(full, sizeof full, "%s%s", prefix, name);
    const XmlNode* p = gpifProperty(node, full);
    return p ? gpifReal(p->childText("Float", nullptr), fallback) : fallback;
}

void buildGpifBend(const GpifBendValues& v, Bend* out) {
    BendPointIn points[4];
    uint32_t count = 0;
    addPoint(points, &count, v.originOffset, v.originValue);
    if (v.hasMiddle) {
        if (v.middleOffset1 >= 0) addPoint(points, &count, v.middleOffset1, v.middleValue);
        if (v.middleOffset2 >= 0) addPoint(points, &count, v.middleOffset2, v.middleValue);
        if (v.middleOffset1 < 0 && v.middleOffset2 < 0) addPoint(points, &count, 50, v.middleValue);
    }
    addPoint(points, &count, v.destinationOffset, v.destinationValue);
    *out = Bend{};
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) any = any || points[i].value != 0;
    if (!any) return;
    out->count = uint8_t(count);
    for (uint32_t i = 0; i < count; ++i)
        out->points[i] = BendPoint{uint16_t(points[i].position), int16_t(points[i].value)};
}

void readGpifBend(const GpifProperties& node, const char* prefix, Bend* out) {
    GpifBendValues v;
    v.originValue = propertyFloat(node, prefix, "OriginValue", 0);
    v.originOffset = propertyFloat(node, prefix, "OriginOffset", 0);
    v.destinationValue = propertyFloat(node, prefix, "DestinationValue", 0);
    v.destinationOffset = propertyFloat(node, prefix, "DestinationOffset", 100);
    v.middleValue = propertyFloat(node, prefix, "MiddleValue", 0);
    v.middleOffset1 = propertyFloat(node, prefix, "MiddleOffset1", -1);
    v.middleOffset2 = propertyFloat(node, prefix, "MiddleOffset2", -1);
    char middleName[64];
    std::snprintf(middleName, sizeof middleName, "%sMiddleValue", prefix);
    v.hasMiddle = gpifProperty(node, middleName) != nullptr;
    buildGpifBend(v, out);
}

void readGpifNote(GpifReader* r, const XmlNode* note, uint32_t track, uint32_t voice, uint32_t bar, double start,
                  double length, uint8_t velocity, uint32_t flags) {
    ImportScore* s = r->score;
    if (track >= s->tracks.count) return;
    const ImportTrack& t = s->tracks[track];
    const XmlNode* tie = note->child("Tie");
    const bool tieEnd = tie && std::strcmp(tie->attribute("destination", "false"), "true") == 0;
    GpifProperties properties;
    gpifGatherProperties(note, &properties);
    const int32_t string = propertyInt(properties, "String", "String", -1);
    const int32_t fret = propertyInt(properties, "Fret", "Fret", 0);
    const int32_t midi = propertyInt(properties, "Midi", "Number", -1);

    ImportNote n{};
    n.start = start;
    n.length = length;
    n.startBar = n.endBar = bar;
    n.endOffset = start + length;
    n.track = uint8_t(track);
    n.voice = uint8_t(voice);
    n.velocity = velocity;
    n.isGrace = r->graceKind;
    n.graceTarget = r->graceAnchor;
    n.writtenLength = r->graceSpan;
    int32_t pitch = -1;
    if (t.isDrums) {
        pitch = drumPitch(r, note, properties, track, midi);
        // A MIDI number past 127 names no drum and would land outside the tie table.
        if (pitch < 0 || pitch > 127) {
            ++s->skippedNotes;
            return;
        }
        uint32_t piece = 0, technique = 0;
        drumPieceOfNote(uint32_t(pitch), &piece, &technique);
        n.drumPiece = uint8_t(piece);
        n.drumTechnique = uint8_t(technique);
        n.hasDrumPiece = 1;
        n.fret = uint8_t(pitch < 128 ? pitch : 0);
        n.string = 0;
    } else if (t.isKeys) {
        pitch = keysPitch(t, properties, string, fret, midi);
        if (pitch < 0 || pitch > 127) {
            ++s->skippedNotes;
            return;
        }
        n.fret = uint8_t(pitch);
        n.string = kImportNoString;
    } else {
        if (string < 0 || string >= t.stringCount) {
            ++s->skippedNotes;
            return;
        }
        n.string = uint8_t(t.stringCount - 1 - string);
        n.fret = uint8_t(fret < 0 ? 0 : fret > 99 ? 99 : fret);
    }
    const bool hopoOrigin = gpifProperty(properties, "HopoOrigin") != nullptr;
    uint32_t bits = readArticulations(note, properties, flags);
    if (gpifProperty(properties, "Bended")) readGpifBend(properties, "Bend", &n.bend);
    n.whammy = r->beatWhammy;
    if (!n.isGrace) {
        n.tremolo = r->beatTremolo;
        n.rasgueado = r->beatRasgueado;
        n.hairpin = r->beatHairpin;
        if (!t.isDrums) {
            n.technique = r->beatTechnique;
            n.strum = r->beatStrum;
            n.strumSpan = r->beatStrumSpan;
        }
    }
    n.trillTo = -1;
    const char* trill = note->childText("Trill", nullptr);
    const int32_t w = gpifInt(trill, -1);
    if (trill && w >= 0 && w <= 127 && !n.isGrace && !t.isDrums) {
        const int32_t to = t.isKeys ? w : w - (t.tuning[n.string] + 0);
        n.trillTo = int16_t(to);
        if (to >= 0) n.trillSpeed = 16;
    }

    const uint32_t tracks = s->tracks.count;
    const bool pitchSlot = t.isDrums || t.isKeys;
    const uint32_t slot = pitchSlot ? tracks * 64 + track * 512 + voice * 128 + uint32_t(pitch)
                                    : track * 64 + voice * 16 + n.string;
    if (n.isGrace) {
        if (hopoOrigin) bits |= AB::kHammerOn;
        if (hopoOrigin || (bits & (AB::kSlideToNext | AB::kShiftSlide))) r->legatoResolved = 1;
        if (!t.isDrums && tieEnd && r->tieSlots[slot] >= 0) return;
        n.articulations = bits;
        if (r->beatGraceCount < kGpifMaxBeatGraces)
            r->beatGraces[r->beatGraceCount++] = GpifGrace{t.isDrums ? UINT32_MAX : slot, s->notes.count};
        s->notes.push(n);
        s->tracks[track].voices |= uint8_t(1u << voice);
        return;
    }
    if (tieEnd) {
        bool fromGrace = false;
        for (uint32_t i = 0; i < r->beatGraceCount && !fromGrace; ++i) {
            if (r->beatGraces[i].slot != slot) continue;
            s->notes[r->beatGraces[i].note].articulations |= AB::kHammerOn;
            ++s->adjustedNotes;
            fromGrace = true;
        }
        const int32_t earlier = r->tieSlots[slot];
        if (!fromGrace && earlier >= 0) {
            ImportNote& p = s->notes[uint32_t(earlier)];
            p.endBar = bar;
            p.endOffset = start + length;
            p.articulations |= bits & (AB::kSlideToNext | AB::kSlideOut | AB::kShiftSlide | AB::kSlideOutUp);
            if (hopoOrigin) p.articulations |= AB::kHammerOn;
            return;
        }
    }
    const int32_t previous = r->tieSlots[slot];
    if (previous >= 0) {
        ImportNote& p = s->notes[uint32_t(previous)];
        if (gpifProperty(properties, "HopoDestination") && !r->legatoResolved &&
            !(p.articulations & (AB::kSlideToNext | AB::kShiftSlide)))
            p.articulations |= AB::kHammerOn;
        if (p.articulations & kLegatoFlags) {
            p.articulations &= ~kLegatoFlags;
            p.articulations |= n.fret >= p.fret ? AB::kHammerOn : AB::kPullOff;
        }
    }
    r->tieSlots[slot] = int32_t(s->notes.count);
    if (hopoOrigin) bits |= AB::kHammerOn;
    n.articulations = bits;
    s->notes.push(n);
    s->tracks[track].voices |= uint8_t(1u << voice);
}

}  // namespace kv
