#pragma once

#include <cstdint>

#include "core/model/Document.h"

namespace kv {

// A Document made and freed around a test.
struct TestDocument {
    Document d;
    TestDocument() { d.init(nullptr); }
    ~TestDocument() { d.free(); }
    TestDocument(const TestDocument&) = delete;
    TestDocument& operator=(const TestDocument&) = delete;
    Document* operator->() { return &d; }
};

// Puts a row under its own key; appended unless a position is given.
template <class Row>
bool putRow(Document* d, uint32_t kind, const Row& row, uint32_t at = UINT32_MAX) {
    return d->put(kind, rowKey(&row), &row, nullptr, nullptr, at);
}

// Puts a live fretted note of 240 ticks in a clip; answers its handle.
inline uint64_t putFrettedNote(Document* d, uint32_t clip, int64_t start, uint8_t string, int8_t fret,
                               uint8_t velocity = 90) {
    EntitySnapshot s;
    s.clear();
    s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
    s.noteCore.start = start;
    s.noteCore.length = 240;
    s.noteCore.velocity = velocity;
    s.noteClip.clip = int32_t(clip);
    s.stringFret.string = string;
    s.stringFret.fret = fret;
    uint64_t h;
    d->newEntityId(&h);
    d->putEntity(h, &s, nullptr);
    return h;
}

}  // namespace kv
