#include <cmath>
#include <cstring>

#include "core/edit/Editor.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Sync pins tie moments of a recording to ticks of the song; the pins of
// the leading recording give the song its synced tempo map.

namespace kv {

namespace {

// Offsets of copied pins stay within what a recording's time can be.
constexpr double kMaxPinOffset = 10000000.0;
// Ticks past this are read as this; no song reaches it.
constexpr double kFarTick = 0x1p62;

const SyncPin* pinAtTick(const Document& d, uint32_t recording, int64_t tick, uint32_t except) {
    for (const SyncPin& p : d.syncPins)
        if (p.recording == recording && p.tick == tick && p.id != except) return &p;
    return nullptr;
}

void deletePinsOf(Editor& e, uint32_t recording) {
    for (uint32_t i = e.doc->syncPins.count; i-- > 0;) {
        const SyncPin& p = e.doc->syncPins[i];
        if (p.recording == recording) e.history.setRow(e.doc, kRecordSyncPin, int32_t(p.id), nullptr);
    }
}

void writeAnchor(Editor& e, uint32_t recording, int64_t tick, double seconds) {
    SyncPin p;
    std::memset(&p, 0, sizeof p);
    p.id = e.doc->takeNextId();
    p.recording = recording;
    p.tick = tick;
    p.seconds = seconds;
    p.kind = kSyncPinAnchor;
    e.history.setRow(e.doc, kRecordSyncPin, int32_t(p.id), &p);
}

}  // namespace

EditResult Editor::addSyncPin(uint32_t recording, int64_t tick, double seconds, uint32_t kind, uint32_t* out) {
    if (out) *out = 0;
    const RecordingPlacement* r = doc->recordingById(recording);
    // Pins hold finite media times; anything else would break the synced map.
    if (!r || (r->flags & kRecordingPicture) || kind > 1 || !std::isfinite(seconds)) return kEditBadArgument;
    if (!doc->syncPinAllowed(recording, tick, seconds, 0)) return kEditRefused;
    const SyncPin* same = pinAtTick(*doc, recording, tick, 0);
    SyncPin p;
    std::memset(&p, 0, sizeof p);
    p.id = same ? same->id : doc->takeNextId();
    p.recording = recording;
    p.tick = tick;
    p.seconds = seconds;
    p.kind = uint8_t(kind);
    rowStep(*this, kind == kSyncPinTap ? tr<"Tap Sync Pin">() : tr<"Add Sync Pin">(), kRecordSyncPin, p.id, &p);
    if (out) *out = p.id;
    return kEditDone;
}

EditResult Editor::moveSyncPin(uint32_t pin, int64_t tick, double seconds) {
    const SyncPin* stored = doc->syncPinById(pin);
    if (!stored || !std::isfinite(seconds)) return kEditBadArgument;
    if (!doc->syncPinAllowed(stored->recording, tick, seconds, pin) || pinAtTick(*doc, stored->recording, tick, pin))
        return kEditRefused;
    SyncPin p = *stored;
    p.tick = tick;
    p.seconds = seconds;
    rowStep(*this, tr<"Move Sync Pin">(), kRecordSyncPin, pin, &p);
    return kEditDone;
}

EditResult Editor::setSyncPinKind(uint32_t pin, uint32_t kind) {
    const SyncPin* stored = doc->syncPinById(pin);
    if (!stored || kind >= 2) return kEditBadArgument;
    SyncPin p = *stored;
    p.kind = uint8_t(kind);
    rowStep(*this, kind == kSyncPinTap ? tr<"Make Tap">() : tr<"Make Anchor">(), kRecordSyncPin, pin, &p);
    return kEditDone;
}

EditResult Editor::deleteSyncPin(uint32_t pin) {
    if (!doc->syncPinById(pin)) return kEditBadArgument;
    rowStep(*this, tr<"Delete Sync Pin">(), kRecordSyncPin, pin, nullptr);
    return kEditDone;
}

EditResult Editor::deleteSyncPins(uint32_t recording) {
    history.begin(tr<"Delete Sync Pins">());
    deletePinsOf(*this, recording);
    history.end();
    return kEditDone;
}

EditResult Editor::copySyncPins(uint32_t from, uint32_t to, double offset) {
    const RecordingPlacement* target = doc->recordingById(to);
    // A picture has no media time to pin.
    if (!doc->recordingById(from) || !target || (target->flags & kRecordingPicture) || from == to)
        return kEditBadArgument;
    if (!(std::fabs(offset) < kMaxPinOffset)) return kEditBadArgument;
    uint32_t count = 0;
    for (const SyncPin& p : doc->syncPins) count += p.recording == from;
    if (count == 0) return kEditNoSuchThing;

    Allocator* a = allocatorOrDefault(doc->allocator);
    const uint64_t bytes = uint64_t(count) * sizeof(SyncPin);
    SyncPin* copies = static_cast<SyncPin*>(a->alloc(a->user, bytes, alignof(SyncPin)));
    if (!copies) return kEditBadArgument;
    uint32_t n = 0;
    for (const SyncPin& p : doc->syncPins)
        if (p.recording == from) copies[n++] = p;

    history.begin(tr<"Copy Sync Pins">());
    for (uint32_t i = 0; i < n; ++i) {
        SyncPin p = copies[i];
        p.recording = to;
        p.seconds -= offset;
        // The target's own pins stay; a copy at a tick one of them holds, or
        // out of order with them, is left out: the song file keeps no such
        // pin, and the synced tempo could not follow it.
        if (!doc->syncPinAllowed(to, p.tick, p.seconds, 0) || pinAtTick(*doc, to, p.tick, 0)) continue;
        p.id = doc->takeNextId();
        history.setRow(doc, kRecordSyncPin, int32_t(p.id), &p);
    }
    a->free(a->user, copies, bytes);
    history.end();
    return kEditDone;
}

EditResult Editor::placeSyncPins(uint32_t recording, const double* beats, const uint8_t* downbeats, uint32_t count,
                                 bool downbeatsOnly, uint32_t* outPlaced) {
    if (outPlaced) *outPlaced = 0;
    const RecordingPlacement* r = doc->recordingById(recording);
    if (count < 2 || !beats || !r || (r->flags & kRecordingPicture)) return kEditBadArgument;
    for (uint32_t i = 0; i < count; ++i) {
        if (!std::isfinite(beats[i])) return kEditBadArgument;
        if (i > 0 && !(beats[i] > beats[i - 1])) return kEditBadArgument;
    }
    uint32_t first = 0;
    if (downbeats)
        while (first < count && !downbeats[first]) ++first;
    if (first == count) first = 0;

    // The bar of the first downbeat: the one it falls in, or the next when it
    // lies in the second half of that bar.
    const MeterMap& meters = doc->meters;
    const double firstTick = doc->effectiveTempo().tickAt(r->start + beats[first]);
    const int64_t at = firstTick > 0.0 ? (firstTick < kFarTick ? int64_t(firstTick) : int64_t(kFarTick)) : 0;
    uint32_t bar = meters.barOf(at);
    if (firstTick - double(meters.barStart(bar)) > double(meters.barLength(bar)) / 2.0 && bar < UINT32_MAX) ++bar;

    history.begin(tr<"Place Sync Pins">());
    deletePinsOf(*this, recording);
    uint32_t placed = 0;

    if (!downbeatsOnly && first > 0 && bar > 0) {
        int64_t beat = 0;
        const uint32_t perBar = meters.beatsInBar(bar - 1, &beat);
        const int64_t barStart = meters.barStart(bar), previousStart = meters.barStart(bar - 1);
        const uint32_t back = first < perBar ? first : perBar;
        for (uint32_t j = 1; j <= back; ++j) {
            const int64_t tick = barStart - int64_t(j) * beat;
            if (tick < previousStart) continue;
            writeAnchor(*this, recording, tick, beats[first - j]);
            ++placed;
        }
    }

    uint32_t i = first;
    while (i < count && bar < UINT32_MAX) {
        int64_t beat = 0;
        const uint32_t perBar = meters.beatsInBar(bar, &beat);
        const int64_t start = meters.barStart(bar);
        ++bar;
        if (perBar == 0) continue;
        if (downbeatsOnly) {
            writeAnchor(*this, recording, start, beats[i]);
            ++placed;
            i = count - i > perBar ? i + perBar : count;
            continue;
        }
        for (uint32_t j = 0; j < perBar && i < count; ++j, ++i) {
            writeAnchor(*this, recording, start + int64_t(j) * beat, beats[i]);
            ++placed;
        }
    }
    history.end();
    if (outPlaced) *outPlaced = placed;
    return kEditDone;
}

}  // namespace kv
