#pragma once

#include <cstring>

#include "core/model/Components.h"

namespace kv {

// A chord without its diagram: no frets and no base fret, as the Document keeps it.
inline void clearChordDiagram(Chord* c) {
    c->hasFrets = 0;
    c->fret = 0;
    std::memset(c->frets, 0, sizeof c->frets);
}

inline void copyChordDiagram(Chord* to, const Chord& from) {
    to->hasFrets = from.hasFrets;
    to->fret = from.fret;
    std::memcpy(to->frets, from.frets, sizeof to->frets);
}

}  // namespace kv
