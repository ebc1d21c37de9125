#include "core/model/PracticeRecords.h"
#include "core/model/ReadRecords.h"
#include "core/model/Records.h"
#include "core/model/ScoreRecords.h"
#include "core/model/SoundRecords.h"
#include "core/model/TimeRecords.h"
#include "core/model/TrackRecords.h"

namespace kv {

namespace {

// Meter rows are 8 bytes: bar, numerator, denominator, pickup, one zero byte.
constexpr uint32_t kMeterRowBytes = 8;

constexpr uint32_t kSizes[kRecordKindCount + 1] = {
    0,
    sizeof(Track),
    sizeof(Voice),
    sizeof(ClipContent),
    sizeof(Placement),
    sizeof(TempoPointRow),
    kMeterRowBytes,
    sizeof(RecordingPlacement),
    sizeof(SyncPin),
    sizeof(AutomationLane),
    sizeof(Marker),
    sizeof(AutoContent),
    sizeof(AutoPlacement),
    sizeof(KeySignature),
    sizeof(PatchNode),
    sizeof(PatchWire),
    sizeof(Bus),
    sizeof(Send),
    sizeof(ScoreStyle),
    sizeof(Presentation),
    sizeof(Playlist),
    sizeof(PlaylistStep),
    sizeof(Take),
    sizeof(SongInfo),
    sizeof(SmartPart),
    sizeof(Tuplet),
    sizeof(Slur),
    sizeof(Clef),
    sizeof(ReadBar),
    sizeof(IgnoreZone),
    sizeof(Master),
    sizeof(Layer),
};

constexpr bool allFitAnImage() {
    for (uint32_t s : kSizes)
        if (s > kMaxRowSize) return false;
    return true;
}
static_assert(allFitAnImage(), "every row fits a History image");

}  // namespace

uint32_t recordSize(uint32_t kind) { return kind <= kRecordKindCount ? kSizes[kind] : 0; }

}  // namespace kv
