#include "core/model/ChordNaming.h"

#include <cstdio>

#include "core/model/ChordQuality.h"

namespace kv {

namespace {

const char* const kSharpNames[12] = {"C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};
const char* const kFlatNames[12] = {"C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B♭", "B"};
const char* const kMixedNames[12] = {"C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"};

constexpr uint32_t kAllPitchClasses = 0xFFF;
constexpr uint16_t kFifth = 1u << 7;

uint32_t rotateDown(uint32_t set, int32_t by) {
    return ((set >> by) | (set << (12 - by))) & kAllPitchClasses;
}

int32_t countBits(uint32_t set) {
    int32_t n = 0;
    for (; set; set &= set - 1) ++n;
    return n;
}

}  // namespace

const char* pitchClassNameInKey(int32_t pitchClass, int32_t keyFifths) {
    pitchClass %= 12;
    if (pitchClass < 0) pitchClass += 12;
    if (keyFifths >= 3) return kSharpNames[pitchClass];
    if (keyFifths <= -2) return kFlatNames[pitchClass];
    return kMixedNames[pitchClass];
}

bool matchChordQuality(uint32_t pitchClasses, int32_t preferredRoot, int32_t* root, int32_t* row) {
    pitchClasses &= kAllPitchClasses;
    int32_t bestCost = -1;
    int32_t bestRoot = -1;
    int32_t bestRow = -1;
    for (int32_t i = 0; i < 12; ++i) {
        if (!(pitchClasses & (1u << i))) continue;
        uint32_t relative = rotateDown(pitchClasses, i);
        int32_t base = i == preferredRoot ? 0 : 1000;
        for (int32_t j = 0; j < int32_t(kChordQualityCount); ++j) {
            // A bare fifth is only a power chord on the root asked for.
            if (j == int32_t(kChordRowPower) && i != preferredRoot) continue;
            const ChordQuality& q = kChordQualities[j];
            int32_t cost = -1;
            if (q.intervals == relative)
                cost = base + 2 * j;
            else if (q.fifthMayBeMissing && (q.intervals & ~kFifth) == relative && countBits(relative) >= 3)
                cost = base + 2 * j + 1;
            if (cost >= 0 && (bestCost < 0 || cost < bestCost)) {
                bestCost = cost;
                bestRoot = i;
                bestRow = j;
            }
        }
    }
    if (bestCost < 0) return false;
    if (root) *root = bestRoot;
    if (row) *row = bestRow;
    return true;
}

uint32_t nameChordFromPitchClasses(uint32_t pitchClasses, int32_t bass, int32_t keyFifths, char* out,
                                   uint32_t size) {
    if (out && size) out[0] = 0;
    if (!out || size == 0 || bass < 0 || bass > 11) return 0;
    pitchClasses &= kAllPitchClasses;
    int32_t root, row;
    if (!matchChordQuality(pitchClasses | (1u << bass), bass, &root, &row)) {
        if (pitchClasses & (1u << bass)) return 0;
        if (!matchChordQuality(pitchClasses, -1, &root, &row) || row == int32_t(kChordRowPower)) return 0;
    }
    const char* rootName = pitchClassNameInKey(root, keyFifths);
    const char* quality = kChordQualities[row].text;
    int n = root == bass ? std::snprintf(out, size, "%s%s", rootName, quality)
                         : std::snprintf(out, size, "%s%s/%s", rootName, quality,
                                         pitchClassNameInKey(bass, keyFifths));
    if (n < 0 || uint32_t(n) >= size) {
        out[0] = 0;
        return 0;
    }
    return uint32_t(n);
}

uint32_t nameChordOfPitches(const int32_t* pitches, uint32_t count, int32_t bass, int32_t keyFifths,
                            char* out, uint32_t size) {
    if (out && size) out[0] = 0;
    if (!pitches) count = 0;
    bool lowestIsBass = bass < 0;
    if (lowestIsBass) {
        for (uint32_t i = 0; i < count; ++i)
            if (pitches[i] >= 0 && (bass < 0 || pitches[i] < bass)) bass = pitches[i];
        if (bass < 0) return 0;
    }
    uint32_t set = 0;
    bool bassSkipped = !lowestIsBass;
    for (uint32_t i = 0; i < count; ++i) {
        if (pitches[i] < 0) continue;
        if (!bassSkipped && pitches[i] == bass) {
            bassSkipped = true;  // the bass itself; a doubling of it still counts
            continue;
        }
        set |= 1u << (pitches[i] % 12);
    }
    return nameChordFromPitchClasses(set, bass % 12, keyFifths, out, size);
}

}  // namespace kv
