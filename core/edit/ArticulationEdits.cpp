#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Marks on several notes at once: articulation bits toggled together, and
// the technique choice of strings notes.

namespace kv {

namespace {

using CB = ComponentBit;
using AB = ArticulationBit;

// Marks of which a note carries at most one.
constexpr uint32_t kExclusiveGroups[] = {
    AB::kHammerOn | AB::kPullOff,
    AB::kSlideOut | AB::kSlideToNext | AB::kShiftSlide | AB::kSlideOutUp,
    AB::kSlideIn | AB::kSlideInAbove,
};

// The bits adding `bits` clears before setting them.
uint32_t clearedByAdding(uint32_t bits) {
    uint32_t cleared = 0;
    for (uint32_t group : kExclusiveGroups)
        if (bits & group) cleared |= group & ~bits;
    if (bits == AB::kPickDown)
        cleared |= AB::kPickUp;
    else if (bits & (AB::kPickDown | AB::kPickUp))
        cleared |= AB::kPickDown;
    return cleared;
}

uint32_t articulationsOf(const EntitySnapshot& s) { return s.has(CB::kArticulations) ? s.articulations.bits : 0; }

}  // namespace

EditResult Editor::toggleArticulation(const uint64_t* notes, uint32_t count, uint32_t bits) {
    if (!notes || count == 0) return kEditNoSuchThing;
    EntitySnapshot s;
    bool allHave = true;
    for (uint32_t i = 0; i < count; ++i) {
        if (readNote(notes[i], &s) != kEditDone) return kEditNoSuchThing;
        allHave = allHave && (articulationsOf(s) & bits) != 0;
    }

    const uint32_t cleared = clearedByAdding(bits);
    history.begin(tr<"Articulation">());
    for (uint32_t i = 0; i < count; ++i) {
        readNote(notes[i], &s);
        const uint32_t now = articulationsOf(s);
        const uint32_t next = allHave ? now & ~bits : (now & ~cleared) | bits;
        if (next == 0) {
            removeComponent(&s, CB::kArticulations);
        } else {
            s.mask |= CB::kArticulations;
            s.articulations.bits = next;
        }
        // A note the Document refuses keeps its marks.
        writeNote(notes[i], s);
    }
    history.end();
    return kEditDone;
}

EditResult Editor::setTechnique(const uint64_t* notes, uint32_t count, int32_t value) {
    Array<uint64_t> qualifying;
    qualifying.init(doc->allocator);
    uint32_t ones = 0, twos = 0;
    EntitySnapshot s;
    for (uint32_t i = 0; notes && i < count; ++i) {
        if (readNote(notes[i], &s) != kEditDone) continue;
        const Track* t = doc->trackOfClip(uint32_t(s.noteClip.clip));
        if (!t || t->kind != kTrackStrings) continue;
        qualifying.push(notes[i]);
        const uint32_t now = s.has(CB::kTechniqueChoice) ? s.techniqueChoice.technique : 0;
        ones += now == 1;
        twos += now == 2;
    }

    EditResult result = kEditDone;
    if (qualifying.count == 0) {
        result = kEditNoSuchThing;
    } else if (value < -1 || value > 2) {
        result = kEditBadArgument;
    } else {
        uint32_t to = uint32_t(value);
        if (value == -1) to = ones == qualifying.count ? 2 : twos == qualifying.count ? 0 : 1;
        history.begin(tr<"Technique">());
        for (uint64_t h : qualifying) setNoteTechniqueChoice(h, to);
        history.end();
    }
    qualifying.free();
    return result;
}

}  // namespace kv
