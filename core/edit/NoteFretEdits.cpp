#include "core/edit/Editor.h"
#include "core/model/Document.h"

// Moving a fretted note along its string or to another string (another lane
// on a drum track). Its graces follow it.

namespace kv {

namespace {

// How far a fret lies outside 0..maxFret.
int32_t outside(int32_t fret, int32_t maxFret) { return fret < 0 ? -fret : fret > maxFret ? fret - maxFret : 0; }

}  // namespace

EditResult Editor::setFret(uint64_t note, int32_t fret) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    if (!s.has(ComponentBit::kStringFret)) return kEditNoSuchThing;
    const uint32_t clip = uint32_t(s.noteClip.clip);
    const uint32_t string = s.stringFret.string;
    if (doc->playablePitch(clip, string, fret) < 0) {
        // Out of reach: still allowed on a strings track when the note comes
        // nearer the neck and keeps a pitch.
        const Track* t = doc->trackOfClip(clip);
        if (!t || t->kind != kTrackStrings) return kEditRefused;
        if (outside(fret, t->maxFret) >= outside(s.stringFret.fret, t->maxFret)) return kEditRefused;
        if (doc->pitchAt(clip, string, fret) < 0) return kEditRefused;
    }
    const EntitySnapshot before = s;
    s.stringFret.fret = int8_t(fret);
    doc->followGraces(*doc, before, &s);
    return writeNote(note, s);
}

EditResult Editor::setString(uint64_t note, int32_t string, bool keepFret) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    if (!s.has(ComponentBit::kStringFret)) return kEditNoSuchThing;
    const uint32_t clip = uint32_t(s.noteClip.clip);
    const Track* t = doc->trackOfClip(clip);
    if (!t || string < 0 || string >= int32_t(t->count)) return kEditRefused;

    int32_t fret = s.stringFret.fret;
    if (t->kind == kTrackDrums) {
        fret = Document::drumTechniqueOnLane(*t, s.stringFret.string, uint32_t(s.stringFret.fret), uint32_t(string));
    } else if (!keepFret) {
        if (uint32_t(string) >= kMaxTrackStrings) return kEditRefused;
        fret = int32_t(s.noteCore.pitch) - t->capo - t->tuning[string];
    }
    if (fret < -128 || fret > 127 || doc->playablePitch(clip, uint32_t(string), fret) < 0) return kEditRefused;

    const EntitySnapshot before = s;
    s.stringFret.string = uint8_t(string);
    s.stringFret.fret = int8_t(fret);
    doc->followGraces(*doc, before, &s);
    return writeNote(note, s);
}

}  // namespace kv
