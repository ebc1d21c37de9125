#include <cstring>

#include "core/l10n/LocalText.h"
#include "core/l10n/TextCut.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"

namespace kv {

namespace {

constexpr double kRefusalSeconds = 6;
constexpr double kReadOnlyFirstSeconds = 6;
constexpr double kReadOnlyAgainSeconds = 1.5;

enum StatusKind : uint8_t {
    kStatusShared = 0,
    kStatusRefusal = 1,
    kStatusReadOnly = 2,
};

void show(KVView* v, const char* text, uint8_t kind, double now, double seconds) {
    copyCut(v->statusNotice, sizeof v->statusNotice, text, false);
    v->statusNoticeKind = kind;
    v->statusNoticeExpiry = now + seconds;
    v->redraw = 1;
}

// A counter moved since the view's copy; a copy of -1 only records.
bool moved(int64_t* seen, uint32_t counter) {
    const bool first = *seen < 0;
    const bool changed = !first && *seen != int64_t(counter);
    *seen = counter;
    return changed;
}

// The view that took input last shows the notice, or every view when none did.
bool addressed(const KVView* v) { return !v->song->lastInput || v->song->lastInput == v; }

}  // namespace

void stepSongNotices(KVView* v, double now) {
    SongUiState* s = v->song;
    if (!s) return;
    if (moved(&v->seenSharedNotice, s->sharedNoticeCounter) && s->sharedNotice[0] && s->transportOwner == v &&
        !v->isDisplay)
        show(v, s->sharedNotice, kStatusShared, now, s->sharedNoticeSeconds);
    if (moved(&v->seenRefused, s->refusedEditCounter) && addressed(v))
        show(v, tr<"Read only for now", "a read-only song: an edit tried">(), kStatusRefusal, now, kRefusalSeconds);
    if (moved(&v->seenReadOnly, s->readOnlyCounter) && addressed(v)) {
        show(v, tr<"Read only \xC2\xB7 Keep to edit">(), kStatusReadOnly, now,
             s->readOnlyShown ? kReadOnlyAgainSeconds : kReadOnlyFirstSeconds);
        s->readOnlyShown = 1;
    }
    if (moved(&v->seenNotKept, s->notKeptCounter) && addressed(v))
        show(v, tr<"Changes here aren\xE2\x80\x99t kept">(), kStatusReadOnly, now, kRefusalSeconds);
    if (v->statusNoticeKind == kStatusReadOnly && v->statusNotice[0] && !s->readOnly) {
        v->statusNotice[0] = 0;
        v->statusNoticeKind = 0;
        v->redraw = 1;
    }
}

}  // namespace kv
