#include <cstring>

#include "core/edit/Editor.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"

// Edits of one field or component of one note. Each reads the note, brings
// its argument into range or refuses it, and writes the changed snapshot; a
// value already there records nothing.

namespace kv {

namespace {

using CB = ComponentBit;

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

EditResult Editor::setNoteStart(uint64_t note, int64_t tick) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    if (tick < 0) return kEditBadArgument;
    s.noteCore.start = tick;
    return writeNote(note, s);
}

EditResult Editor::setNoteLength(uint64_t note, int64_t ticks) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    if (ticks <= 0) return kEditBadArgument;
    s.noteCore.length = ticks;
    return writeNote(note, s);
}

EditResult Editor::setVelocity(uint64_t note, int32_t velocity) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    const uint8_t v = uint8_t(clampInt(velocity, 1, 127));
    if (s.noteCore.velocity == v) return kEditDone;
    s.noteCore.velocity = v;
    return writeNote(note, s);
}

EditResult Editor::setDetune(uint64_t note, int32_t cents) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    const int8_t c = int8_t(clampInt(cents, -100, 100));
    if (s.noteCore.detune == c) return kEditDone;
    s.noteCore.detune = c;
    return writeNote(note, s);
}

EditResult Editor::setNoteFlags(uint64_t note, uint32_t bits) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    if (bits == 0) {
        removeComponent(&s, CB::kArticulations);
    } else {
        s.mask |= CB::kArticulations;
        s.articulations.bits = bits;
    }
    return writeNote(note, s);
}

EditResult Editor::setNoteTechniqueChoice(uint64_t note, uint32_t value) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    const uint32_t current = s.has(CB::kTechniqueChoice) ? s.techniqueChoice.technique : 0;
    if (value > 2 || value == current) return kEditDone;
    if (value == 0) {
        removeComponent(&s, CB::kTechniqueChoice);
    } else {
        s.mask |= CB::kTechniqueChoice;
        std::memset(&s.techniqueChoice, 0, sizeof s.techniqueChoice);
        s.techniqueChoice.technique = uint8_t(value);
    }
    return writeNote(note, s);
}

EditResult Editor::setFingering(uint64_t note, const uint8_t* fingering) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    const bool none = !fingering || (!fingering[0] && !fingering[1] && !fingering[2]);
    if (none) {
        if (!s.has(CB::kFingering)) return kEditDone;
        removeComponent(&s, CB::kFingering);
        return writeNote(note, s);
    }
    Fingering f{fingering[0], fingering[1], fingering[2], 0};
    if (s.has(CB::kFingering) && std::memcmp(&f, &s.fingering, sizeof f) == 0) return kEditDone;
    s.mask |= CB::kFingering;
    s.fingering = f;
    return writeNote(note, s);
}

EditResult Editor::setNoteElementOffset(uint64_t note, uint32_t element, int32_t dx, int32_t dy) {
    if (element > 3) return kEditBadArgument;
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    Nudge n = s.nudge;  // zero when absent
    n.x[element] = int8_t(clampInt(dx, -127, 127));
    n.y[element] = int8_t(clampInt(dy, -127, 127));
    if (std::memcmp(&n, &s.nudge, sizeof n) == 0) return kEditDone;
    if (isAllZero(&n, sizeof n)) {
        removeComponent(&s, CB::kNudge);
    } else {
        s.mask |= CB::kNudge;
        s.nudge = n;
    }
    return writeNote(note, s);
}

EditResult Editor::setNoteText(uint64_t note, const char* text) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    const char* begin = text ? text : "";
    const char* end = begin + std::strlen(begin);
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    if (begin == end) {
        if (!s.has(CB::kNoteText)) return kEditDone;
        removeComponent(&s, CB::kNoteText);
        return writeNote(note, s);
    }
    NoteText t;
    setRowText(t.text, sizeof t.text, begin, uint64_t(end - begin));
    if (s.has(CB::kNoteText) && std::memcmp(&t, &s.noteText, sizeof t) == 0) return kEditDone;
    s.mask |= CB::kNoteText;
    s.noteText = t;
    return writeNote(note, s);
}

EditResult Editor::setLyric(uint64_t note, const char* syllable, bool hyphen) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    if (!syllable || !*syllable) {
        if (!s.has(CB::kLyric)) return kEditDone;
        removeComponent(&s, CB::kLyric);
        return writeNote(note, s);
    }
    s.mask |= CB::kLyric;
    setRowText(s.lyric.text, syllable);
    s.lyric.hyphen = hyphen ? 1 : 0;
    return writeNote(note, s);
}

EditResult Editor::setVerseLyric(uint64_t note, uint32_t verse, const char* syllable, bool hyphen) {
    if (verse > 4) return kEditBadArgument;
    if (verse == 0) return setLyric(note, syllable, hyphen);
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    Verses v = s.verses;  // zero when absent
    char* line = v.text[verse - 1];
    setRowText(line, sizeof v.text[0], syllable);
    v.hyphen[verse - 1] = hyphen && line[0] ? 1 : 0;
    bool any = false;
    for (const auto& t : v.text) any = any || t[0] != 0;
    if (!any) {
        if (!s.has(CB::kVerses)) return kEditDone;
        removeComponent(&s, CB::kVerses);
        return writeNote(note, s);
    }
    if (s.has(CB::kVerses) && std::memcmp(&v, &s.verses, sizeof v) == 0) return kEditDone;
    s.mask |= CB::kVerses;
    s.verses = v;
    return writeNote(note, s);
}

EditResult Editor::setNoteHints(uint64_t note, int32_t spell, int32_t stem, int32_t beam, int32_t staff) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    if (spell < -1 || spell > 1 || stem < 0 || stem > 2 || beam < 0 || beam > 2 || staff < 0 || staff > 3)
        return kEditBadArgument;
    if (!spell && !stem && !beam && !staff) {
        if (!s.has(CB::kNoteHints)) return kEditDone;
        removeComponent(&s, CB::kNoteHints);
        return writeNote(note, s);
    }
    s.mask |= CB::kNoteHints;
    s.noteHints = NoteHints{int8_t(spell), uint8_t(stem), uint8_t(beam), uint8_t(staff)};
    return writeNote(note, s);
}

EditResult Editor::setNoteSpell(uint64_t note, int32_t spell) {
    if (spell < -1 || spell > 1) return kEditBadArgument;
    NoteHints h{};
    EntitySnapshot s;
    if (readNote(note, &s) == kEditDone && s.has(CB::kNoteHints)) h = s.noteHints;
    return setNoteHints(note, spell, h.stem, h.beam, h.staff);
}

}  // namespace kv
