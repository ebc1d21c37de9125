#include <cstring>

#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"
#include "core/model/Tuning.h"

// One field of a track row each. The Document's track check decides whether
// the changed row may be stored: a tuning or capo under which a note of the
// track could no longer sound is refused.

namespace kv {

namespace {

constexpr uint32_t kMaxCapo = 24;
constexpr int32_t kMaxWritten = 31;

// Stores the changed row in a step of its own; the same row leaves no step.
EditResult writeTrack(Editor& e, const Track& before, const Track& after, const char* name) {
    if (std::memcmp(&before, &after, sizeof after) == 0) return kEditDone;
    e.history.begin(name);
    EditResult r = kEditRefused;
    if (isTrackRowValid(*e.doc, after)) {
        e.history.setRow(e.doc, kRecordTrack, int32_t(after.id), &after);
        r = kEditDone;
    }
    e.history.end();
    return r;
}

uint8_t withBit(uint8_t flags, uint8_t bit, bool on) { return uint8_t(on ? flags | bit : flags & ~bit); }

// The stored row changed by `change`, in a step of its own; 3 for a missing track.
template <class Change>
EditResult changeTrack(Editor& e, uint32_t track, const char* name, const Change& change) {
    const Track* t = e.doc->trackById(track);
    if (!t) return kEditBadArgument;
    Track next = *t;
    change(next);
    return writeTrack(e, *t, next, name);
}

}  // namespace

EditResult Editor::renameTrack(uint32_t track, const char* name) {
    if (!name) return kEditBadArgument;
    return changeTrack(*this, track, tr<"Rename Track">(), [name](Track& t) { setRowText(t.name, name); });
}

EditResult Editor::setInstrument(uint32_t track, uint32_t program) {
    if (program > 127) return kEditBadArgument;
    return changeTrack(*this, track, tr<"Change Instrument">(), [program](Track& t) { t.program = uint8_t(program); });
}

EditResult Editor::setTrackMuted(uint32_t track, bool muted) {
    return changeTrack(*this, track, muted ? tr<"Mute Track">() : tr<"Unmute Track">(),
                       [muted](Track& t) { t.flags = withBit(t.flags, kTrackMuted, muted); });
}

EditResult Editor::setTrackSolo(uint32_t track, bool solo) {
    return changeTrack(*this, track, solo ? tr<"Solo Track">() : tr<"Unsolo Track">(),
                       [solo](Track& t) { t.flags = withBit(t.flags, kTrackSolo, solo); });
}

EditResult Editor::setUsesSoundFont(uint32_t track, bool soundFont) {
    return changeTrack(*this, track, tr<"Change Sound">(), [soundFont](Track& t) {
        t.flags = withBit(withBit(t.flags, kTrackSynth, false), kTrackSoundFont, soundFont);
    });
}

EditResult Editor::setPlaysSynth(uint32_t track, bool synth) {
    const Track* t = doc->trackById(track);
    if (t && t->kind == kTrackDrums) return kEditBadArgument;
    return changeTrack(*this, track, synth ? tr<"Play the Synth">() : tr<"Change Sound">(), [synth](Track& row) {
        row.flags = withBit(row.flags, kTrackSynth, synth);
        if (synth) row.flags = withBit(row.flags, kTrackSoundFont, false);
    });
}

EditResult Editor::setTrackVolume(uint32_t track, uint32_t volume) {
    if (volume > 127) return kEditBadArgument;
    return changeTrack(*this, track, tr<"Track Volume">(), [volume](Track& t) { t.volume = uint8_t(volume); });
}

EditResult Editor::setTrackPan(uint32_t track, int32_t pan) {
    if (pan < -64 || pan > 63) return kEditBadArgument;
    return changeTrack(*this, track, tr<"Track Pan">(), [pan](Track& t) { t.pan = int8_t(pan); });
}

EditResult Editor::setCapo(uint32_t track, uint32_t capo) {
    const Track* t = doc->trackById(track);
    // Drum and keys tracks have no frets to clamp.
    if (!t || t->kind == kTrackDrums || t->kind == kTrackKeys) return kEditBadArgument;
    if (capo > kMaxCapo) return kEditRefused;
    Track next = *t;
    next.capo = uint8_t(capo);
    if (!isTrackRowValid(*doc, next)) return kEditRefused;
    return writeTrack(*this, *t, next, tr<"Change Capo">());
}

EditResult Editor::setTuning(uint32_t track, const Tuning& tuning) {
    const Track* t = doc->trackById(track);
    // A drum track's lane notes and a keys track's missing strings are no tuning.
    if (!t || t->kind == kTrackDrums || t->kind == kTrackKeys) return kEditBadArgument;
    // Open strings are notes; a count past the row's strings cannot be stored.
    if (tuning.stringCount < 1 || tuning.stringCount > kMaxTrackStrings) return kEditRefused;
    for (uint32_t i = 0; i < tuning.stringCount; ++i)
        if (tuning.pitches[i] > 127) return kEditRefused;
    Track next = *t;
    next.count = tuning.stringCount;
    // Only the strings there are: pitches past them are no part of the row.
    std::memset(next.tuning, 0, sizeof next.tuning);
    std::memcpy(next.tuning, tuning.pitches, tuning.stringCount);
    if (!isTrackRowValid(*doc, next)) return kEditRefused;
    return writeTrack(*this, *t, next, tr<"Change Tuning">());
}

EditResult Editor::setTrackTransposition(uint32_t track, int32_t semitones) {
    const Track* t = doc->trackById(track);
    if (semitones < -kMaxWritten || semitones > kMaxWritten || (t && t->kind == kTrackDrums)) return kEditBadArgument;
    return changeTrack(*this, track, tr<"Transposition">(),
                       [semitones](Track& row) { row.written = int8_t(semitones); });
}

}  // namespace kv
