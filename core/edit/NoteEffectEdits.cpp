#include <cstring>

#include "core/edit/Editor.h"
#include "core/model/Document.h"

// Bends, grace notes, modulation curves and ornaments of one note.

namespace kv {

namespace {

using CB = ComponentBit;

}  // namespace

EditResult Editor::setBend(uint64_t note, const Bend* bend) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    if (!bend || bend->count == 0) {
        removeComponent(&s, CB::kBend);
        return writeNote(note, s);
    }
    if (bend->count > 8) return kEditBadArgument;
    for (uint32_t i = 0; i < bend->count; ++i) {
        const BendPoint& p = bend->points[i];
        if (p.position > 1000 || p.cents < -1200 || p.cents > 1200) return kEditBadArgument;
        if (i > 0 && p.position < bend->points[i - 1].position) return kEditBadArgument;
    }
    // Reserved bytes and unused points stay zero, so notes compare byte for byte.
    Bend b;
    std::memset(&b, 0, sizeof b);
    b.count = bend->count;
    std::memcpy(b.points, bend->points, sizeof(BendPoint) * b.count);
    s.mask |= CB::kBend;
    s.bend = b;
    return writeNote(note, s);
}

EditResult Editor::setGraces(uint64_t note, const Graces* graces) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    if (!graces || graces->count == 0) {
        removeComponent(&s, CB::kGraces);
        return writeNote(note, s);
    }
    if (graces->count > 8) return kEditBadArgument;
    Graces g;
    std::memset(&g, 0, sizeof g);
    g.count = graces->count;
    std::memcpy(g.notes, graces->notes, sizeof(GraceNote) * g.count);
    s.mask |= CB::kGraces;
    s.graces = g;
    return writeNote(note, s);
}

EditResult Editor::setNoteMod(uint64_t note, uint8_t target, uint8_t number, const ModCurve* curve) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;

    ModCurve given;
    std::memset(&given, 0, sizeof given);
    if (curve) {
        given.target = target;
        given.number = number;
        given.flags = curve->flags;
        given.pointCount = curve->pointCount < 6 ? curve->pointCount : 6;
        std::memcpy(given.points, curve->points, sizeof(ModPoint) * given.pointCount);
    }

    Mods m;
    std::memset(&m, 0, sizeof m);
    bool matched = false;
    const uint32_t had = s.has(CB::kMods) ? (s.mods.count < 3 ? s.mods.count : 3) : 0;
    for (uint32_t i = 0; i < had; ++i) {
        const ModCurve& c = s.mods.curves[i];
        if (c.target == target && c.number == number) {
            matched = true;
            if (curve) m.curves[m.count++] = given;
        } else {
            m.curves[m.count++] = c;
        }
    }
    if (!matched && curve) {
        if (m.count == 3) return kEditRefused;
        m.curves[m.count++] = given;
    }
    if (m.count == 0) {
        removeComponent(&s, CB::kMods);
    } else {
        s.mask |= CB::kMods;
        s.mods = m;
    }
    return writeNote(note, s);
}

EditResult Editor::setOrnament(uint64_t note, const Ornament* ornament) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    Ornament o;
    std::memset(&o, 0, sizeof o);
    if (ornament) {
        o.tremolo = ornament->tremolo;
        o.trill = ornament->trill;
        o.trillStep = ornament->trill ? ornament->trillStep : 0;
        o.strum = ornament->strum;
        o.strumSpan = ornament->strum ? ornament->strumSpan : 0;
        o.rasgueado = ornament->rasgueado;
    }
    if (!o.tremolo && !o.trill && !o.strum && !o.rasgueado) {
        removeComponent(&s, CB::kOrnament);
    } else {
        s.mask |= CB::kOrnament;
        s.ornament = o;
    }
    return writeNote(note, s);
}

}  // namespace kv
