#include "core/edit/changes/DescribeChange.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/edit/changes/ChangeSet.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/TextCut.h"
#include "core/model/Document.h"
#include "core/ui/versions/CutAtChars.h"

namespace kv {

namespace {

constexpr int32_t kNameChars = 40;
constexpr uint32_t kNameBytes = 47;

const char* const kNoteNames[12] = {"C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"};

template <class T>
T rowAs(const unsigned char* row) {
    T out;
    std::memcpy(&out, row, sizeof out);
    return out;
}

void noteName(uint32_t pitch, char out[32]) {
    std::snprintf(out, 32, "%s%d", kNoteNames[pitch % 12], int(pitch / 12) - 1);
}

// A name cut to what a "{name}" placeholder takes.
void cutName(const char* name, uint32_t field, char out[kNameBytes + 1]) {
    const uint32_t length = uint32_t(strnlen(name, field));
    const uint32_t keep = utf8CutAtChars(name, length, kNameChars, kNameBytes, nullptr);
    std::memcpy(out, name, keep);
    out[keep] = 0;
}

// The conversions of a printf text in order, so a translation that changed
// them is never used as a format.
bool sameConversions(const char* a, const char* b) {
    for (;;) {
        a = std::strchr(a, '%');
        b = std::strchr(b, '%');
        if (!a || !b) return !a && !b;
        if (a[1] != b[1]) return false;
        a += 2;
        b += 2;
    }
}

const char* safeFormat(const char* translated, const char* english) {
    return translated && sameConversions(translated, english) ? translated : english;
}

void put(char* out, uint32_t size, const char* text) { copyCut(out, size, text, false); }

// printf output cut to the buffer at a character boundary.
void putf(char* out, uint32_t size, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    put(out, size, text);
}

void describeEntity(const ChangeSet& set, const Change& c, char* object, uint32_t objectSize, char* how,
                    uint32_t howSize) {
    const EntitySnapshot* afterS = c.afterIndex >= 0 ? &set.afterEntities[uint32_t(c.afterIndex)] : nullptr;
    const EntitySnapshot* beforeS = c.beforeIndex >= 0 ? &set.beforeEntities[uint32_t(c.beforeIndex)] : nullptr;
    const EntitySnapshot& s = afterS ? *afterS : *beforeS;
    const char* verb = changeVerb(c.verb);
    if (c.what == kChangeOtherEntity) {
        if (s.mask & ComponentBit::kLyric)
            put(object, objectSize, tr<"Lyric">());
        else if (s.mask & ComponentBit::kAutomationPoint)
            put(object, objectSize, tr<"Automation point">());
        else
            put(object, objectSize, tr<"Mark">());
        put(how, howSize, verb);
        return;
    }
    if (c.what == kChangeChord) {
        char name[Chord::kNameBytes + 1] = {};
        std::memcpy(name, s.chord.name, Chord::kNameBytes);
        const FormatArg args[] = {argText("name", name)};
        formatCut(object, objectSize, tr<"Chord {name}">(), args, 1);
        if (c.verb == kChangeChanged && afterS && beforeS) {
            char was[Chord::kNameBytes + 1] = {}, now[Chord::kNameBytes + 1] = {};
            std::memcpy(was, beforeS->chord.name, Chord::kNameBytes);
            std::memcpy(now, afterS->chord.name, Chord::kNameBytes);
            putf(how, howSize, "%s → %s", was, now);
        } else {
            put(how, howSize, verb);
        }
        return;
    }
    put(object, objectSize, tr<"Note">());
    if (c.verb != kChangeChanged || !afterS || !beforeS) {
        char position[64];
        if (s.mask & ComponentBit::kStringFret) {
            static const char kEnglish[] = "string %u, fret %d";
            std::snprintf(position, sizeof position, safeFormat(tr<"string %u, fret %d">(), kEnglish),
                          unsigned(s.stringFret.string) + 1, int(s.stringFret.fret));
        } else {
            noteName(s.noteCore.pitch, position);
        }
        putf(how, howSize, "%s · %s", verb, position);
        return;
    }
    const EntitySnapshot& b = *beforeS;
    const EntitySnapshot& a = *afterS;
    const bool bothFretted = (a.mask & b.mask & ComponentBit::kStringFret) != 0;
    if (bothFretted && a.stringFret.fret != b.stringFret.fret) {
        const FormatArg args[] = {argInt("a", b.stringFret.fret), argInt("b", a.stringFret.fret)};
        formatCut(how, howSize, tr<"fret {a} → {b}">(), args, 2);
    } else if (!(a.mask & ComponentBit::kStringFret) && a.noteCore.pitch != b.noteCore.pitch) {
        char was[32], now[32];
        noteName(b.noteCore.pitch, was);
        noteName(a.noteCore.pitch, now);
        putf(how, howSize, "%s → %s", was, now);
    } else if (a.noteCore.length != b.noteCore.length) {
        put(how, howSize, b.noteCore.length < a.noteCore.length ? tr<"longer">() : tr<"shorter">());
    } else if (a.noteCore.velocity != b.noteCore.velocity) {
        const FormatArg args[] = {argUnsigned("a", b.noteCore.velocity), argUnsigned("b", a.noteCore.velocity)};
        formatCut(how, howSize, tr<"velocity {a} → {b}">(), args, 2);
    } else {
        put(how, howSize, tr<"changed">());
    }
}

const char* rowObjectName(uint32_t kind) {
    switch (kind) {
        case kRecordVoice: return tr<"Voice">();
        case kRecordClipContent: return tr<"Clip">();
        case kRecordRecordingPlacement: return tr<"Recording lane">();
        case kRecordSyncPin: return tr<"Sync pin">();
        case kRecordAutomationLane: return tr<"Automation lane">();
        case kRecordAutoContent:
        case kRecordAutoPlacement: return tr<"Automation">();
        case kRecordKeySignature: return tr<"Key signature">();
        case kRecordPatchNode:
        case kRecordPatchWire: return tr<"Sound">();
        case kRecordBus:
        case kRecordSend: return tr<"Mixer">();
        case kRecordScoreStyle:
        case kRecordPresentation: return tr<"Score setup">();
        case kRecordPlaylist:
        case kRecordPlaylistStep: return tr<"Playlist">();
        case kRecordTake: return tr<"Take">();
        case kRecordSongInfo: return tr<"Song info">();
        case kRecordSmartPart: return tr<"Smart part">();
        case kRecordTuplet: return tr<"Rhythm">();
        case kRecordSlur: return tr<"Slur">();
        case kRecordClef: return tr<"Clef">();
        case kRecordReadBar: return tr<"Read bar">();
        case kRecordIgnoreZone: return tr<"Ignored zone">();
        case kRecordMaster: return tr<"Master">();
        case kRecordLayer: return tr<"Layer">();
        default: return tr<"Song">();
    }
}

void describeRow(const Change& c, const Document& before, const Document& after, char* object, uint32_t objectSize,
                 char* how, uint32_t howSize) {
    alignas(8) unsigned char a[kMaxRowSize] = {}, b[kMaxRowSize] = {};
    const bool inAfter = after.get(c.kind, uint32_t(c.key), a);
    const bool inBefore = before.get(c.kind, uint32_t(c.key), b);
    const unsigned char* row = inAfter || !inBefore ? a : b;
    const bool changed = c.verb == kChangeChanged;
    const char* verb = changeVerb(c.verb);
    put(how, howSize, verb);
    switch (c.kind) {
        case kRecordTrack: {
            const Track t = rowAs<Track>(row);
            char name[kNameBytes + 1];
            cutName(t.name, sizeof t.name, name);
            const FormatArg args[] = {argText("name", name)};
            formatCut(object, objectSize, tr<"Track “{name}”">(), args, 1);
            if (!changed) return;
            const Track was = rowAs<Track>(b), now = rowAs<Track>(a);
            if (std::memcmp(was.name, now.name, sizeof was.name) != 0) {
                char old[kNameBytes + 1];
                cutName(was.name, sizeof was.name, old);
                const FormatArg renamed[] = {argText("name", old)};
                formatCut(how, howSize, tr<"renamed from “{name}”">(), renamed, 1);
            } else if (was.volume != now.volume) {
                const FormatArg v[] = {argUnsigned("a", was.volume), argUnsigned("b", now.volume)};
                formatCut(how, howSize, tr<"volume {a} → {b}">(), v, 2);
            } else if (was.pan != now.pan) {
                const FormatArg v[] = {argInt("a", was.pan), argInt("b", now.pan)};
                formatCut(how, howSize, tr<"pan {a} → {b}">(), v, 2);
            } else if (was.capo != now.capo) {
                const FormatArg v[] = {argUnsigned("a", was.capo), argUnsigned("b", now.capo)};
                formatCut(how, howSize, tr<"capo {a} → {b}">(), v, 2);
            } else if (was.count != now.count || std::memcmp(was.tuning, now.tuning, sizeof was.tuning) != 0) {
                put(how, howSize, tr<"tuning changed">());
            } else if (was.flags != now.flags) {
                put(how, howSize, tr<"mute or solo changed">());
            } else {
                put(how, howSize, tr<"changed">());
            }
            return;
        }
        case kRecordPlacement: {
            put(object, objectSize, tr<"Clip">());
            if (!changed) return;
            const Placement was = rowAs<Placement>(b), now = rowAs<Placement>(a);
            if (was.voice != now.voice || was.start != now.start)
                put(how, howSize, tr<"moved">());
            else if (was.span == now.span)
                put(how, howSize, tr<"changed">());
            else
                put(how, howSize, was.span < now.span ? tr<"longer">() : tr<"shorter">());
            return;
        }
        case kRecordTempoPoint: {
            put(object, objectSize, tr<"Tempo">());
            if (changed) {
                const FormatArg v[] = {argReal("a", rowAs<TempoPointRow>(b).bpm, 0),
                                       argReal("b", rowAs<TempoPointRow>(a).bpm, 0)};
                formatCut(how, howSize, tr<"{a} → {b} BPM">(), v, 2);
            } else {
                const FormatArg v[] = {argText("how", verb), argReal("bpm", rowAs<TempoPointRow>(row).bpm, 0)};
                formatCut(how, howSize, tr<"{how} · {bpm} BPM">(), v, 2);
            }
            return;
        }
        case kRecordMeter: {
            put(object, objectSize, tr<"Time signature">());
            if (changed) {
                const Meter was = rowAs<Meter>(b), now = rowAs<Meter>(a);
                putf(how, howSize, "%u/%u → %u/%u", unsigned(was.numerator), unsigned(was.denominator),
                              unsigned(now.numerator), unsigned(now.denominator));
            } else {
                const Meter m = rowAs<Meter>(row);
                putf(how, howSize, "%s · %u/%u", verb, unsigned(m.numerator), unsigned(m.denominator));
            }
            return;
        }
        case kRecordMarker: {
            const Marker m = rowAs<Marker>(row);
            char name[kNameBytes + 1];
            cutName(m.name, sizeof m.name, name);
            const FormatArg args[] = {argText("name", name)};
            formatCut(object, objectSize, tr<"Marker “{name}”">(), args, 1);
            if (!changed) return;
            const Marker was = rowAs<Marker>(b), now = rowAs<Marker>(a);
            if (std::memcmp(was.name, now.name, sizeof was.name) != 0) {
                char old[kNameBytes + 1];
                cutName(was.name, sizeof was.name, old);
                const FormatArg renamed[] = {argText("name", old)};
                formatCut(how, howSize, tr<"renamed from “{name}”">(), renamed, 1);
            } else {
                put(how, howSize, was.tick != now.tick ? tr<"moved">() : tr<"changed">());
            }
            return;
        }
        default: put(object, objectSize, rowObjectName(c.kind)); return;
    }
}

}  // namespace

const char* changeVerb(uint8_t verb) {
    if (verb == kChangeAdded) return tr<"added">();
    if (verb == kChangeRemoved) return tr<"removed">();
    return tr<"changed">();
}

const char* pitchClassName(int32_t pitchClass, int32_t fifths) {
    static const char* const kSharps[12] = {"C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};
    static const char* const kFlats[12] = {"C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B♭", "B"};
    const int32_t pc = ((pitchClass % 12) + 12) % 12;
    if (fifths >= 3) return kSharps[pc];
    if (fifths <= -2) return kFlats[pc];
    return kNoteNames[pc];
}

void describeChange(const ChangeSet& set, const Change& change, const Document& before, const Document& after,
                    char* objectText, uint32_t objectSize, char* howText, uint32_t howSize) {
    if (objectSize) objectText[0] = 0;
    if (howSize) howText[0] = 0;
    if (change.what == kChangeRow)
        describeRow(change, before, after, objectText, objectSize, howText, howSize);
    else
        describeEntity(set, change, objectText, objectSize, howText, howSize);
}

}  // namespace kv
