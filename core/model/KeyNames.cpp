#include "core/model/KeyNames.h"

#include "core/model/NameWriter.h"
#include "core/model/NoteNames.h"

namespace kv {

namespace {

// Letters (0 C .. 6 B) along the line of fifths from F.
constexpr int32_t kFifthsLetters[7] = {3, 0, 4, 1, 5, 2, 6};

}  // namespace

uint32_t keyName(int32_t fifths, bool minor, char* out, uint32_t size) {
    if (fifths < -7 || fifths > 7) fifths = 0;
    // The tonic's place on the line of fifths counted from F; a minor tonic
    // lies three fifths up from its relative major's.
    int32_t fromF = fifths + (minor ? 3 : 0) + 1;
    int32_t turn = fromF >= 0 ? fromF / 7 : -((6 - fromF) / 7);
    int32_t letter = kFifthsLetters[fromF - turn * 7];
    NameWriter w(out, size);
    appendLetterName(w, currentNoteNames(), letter, turn);
    if (minor) w.append("m");
    return w.length;
}

}  // namespace kv
