#include <cmath>
#include <cstring>

#include "core/edit/EditQueries.h"
#include "core/edit/Editor.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"

// Markers and the recordings laid under the song, with the one still
// picture its video pane shows.

namespace kv {

namespace {

constexpr uint32_t kMaxColour = 0xFFFFFF;

bool markerSitsAt(const Document& d, int64_t tick, uint32_t except) {
    for (const Marker& m : d.markers)
        if (m.tick == tick && m.id != except) return true;
    return false;
}

// A start or shift in seconds that every time conversion can take.
bool isSecondsInRange(double seconds) { return std::fabs(seconds) < kMaxMediaSeconds; }

const MediaSource* sourceOf(const Document& d, uint32_t id) {
    return id <= uint32_t(INT32_MAX) ? MediaSources::byId(&d.media, int32_t(id)) : nullptr;
}

bool isPicture(const RecordingPlacement& r) { return (r.flags & kRecordingPicture) != 0; }

// A new recording placement at full volume under the next id.
RecordingPlacement newRecording(Document& d, uint32_t source, double start, uint8_t flags) {
    RecordingPlacement r;
    std::memset(&r, 0, sizeof r);
    r.id = d.takeNextId();
    r.source = source;
    r.start = start;
    r.volume = 100;
    r.flags = flags;
    return r;
}

}  // namespace

const char* moveVideoUndoName() { return tr<"Move Video">(); }

EditResult Editor::addMarker(int64_t tick, const char* name, uint32_t colour, uint32_t* out) {
    if (out) *out = 0;
    if (colour > kMaxColour || tick < 0 || markerSitsAt(*doc, tick, 0)) return kEditRefused;
    Marker m;
    std::memset(&m, 0, sizeof m);
    m.id = doc->takeNextId();
    m.color = colour;
    m.tick = tick;
    Marker::setName(m, name && *name ? name : tr<"Marker">());
    rowStep(*this, tr<"Add Marker">(), kRecordMarker, m.id, &m);
    if (out) *out = m.id;
    return kEditDone;
}

EditResult Editor::moveMarker(uint32_t marker, int64_t tick) {
    const Marker* stored = doc->markerById(marker);
    if (!stored) return kEditBadArgument;
    if (stored->tick == tick) return kEditDone;
    if (tick < 0 || markerSitsAt(*doc, tick, marker)) return kEditRefused;
    Marker m = *stored;
    m.tick = tick;
    rowStep(*this, tr<"Move Marker">(), kRecordMarker, marker, &m);
    return kEditDone;
}

EditResult Editor::renameMarker(uint32_t marker, const char* name) {
    const Marker* stored = doc->markerById(marker);
    if (!stored || !name || !*name) return kEditBadArgument;
    Marker m = *stored;
    Marker::setName(m, name);
    rowStep(*this, tr<"Rename Marker">(), kRecordMarker, marker, &m);
    return kEditDone;
}

EditResult Editor::setMarkerCue(uint32_t marker, const char* cue) {
    const Marker* stored = doc->markerById(marker);
    if (!stored) return kEditBadArgument;
    const char* begin = cue ? cue : "";
    const char* end = begin + std::strlen(begin);
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    Marker m = *stored;
    setRowText(m.cue, sizeof m.cue, begin, uint64_t(end - begin));
    if (std::memcmp(&m, stored, sizeof m) == 0) return kEditDone;
    rowStep(*this, m.cue[0] ? tr<"Set Cue">() : tr<"Remove Cue">(), kRecordMarker, marker, &m);
    return kEditDone;
}

EditResult Editor::setMarkerColour(uint32_t marker, uint32_t colour) {
    const Marker* stored = doc->markerById(marker);
    if (!stored) return kEditBadArgument;
    if (colour > kMaxColour) return kEditRefused;
    Marker m = *stored;
    m.color = colour;
    rowStep(*this, tr<"Marker Colour">(), kRecordMarker, marker, &m);
    return kEditDone;
}

EditResult Editor::deleteMarker(uint32_t marker) {
    if (!doc->markerById(marker)) return kEditBadArgument;
    rowStep(*this, tr<"Delete Marker">(), kRecordMarker, marker, nullptr);
    return kEditDone;
}

EditResult Editor::addRecording(uint32_t source, double start, uint32_t* out) {
    if (out) *out = 0;
    // A start no time conversion could take would corrupt the song's timing.
    if (!sourceOf(*doc, source) || !isSecondsInRange(start)) return kEditBadArgument;
    const RecordingPlacement r = newRecording(*doc, source, start, 0);
    rowStep(*this, tr<"Add Recording">(), kRecordRecordingPlacement, r.id, &r);
    if (out) *out = r.id;
    return kEditDone;
}

EditResult Editor::addVideo(uint32_t source, double start, uint32_t* out) {
    if (out) *out = 0;
    const MediaSource* s = sourceOf(*doc, source);
    if (!s || !s->picture || !isSecondsInRange(start)) return kEditBadArgument;
    history.begin(tr<"Add Video">());
    const uint32_t n = doc->recordings.count;
    if (n && isPicture(doc->recordings[n - 1])) {
        // The replaced picture goes with any pins a file gave it.
        const uint32_t old = doc->recordings[n - 1].id;
        deleteSyncPins(old);
        history.setRow(doc, kRecordRecordingPlacement, int32_t(old), nullptr);
    }
    const RecordingPlacement r = newRecording(*doc, source, start, kRecordingPicture);
    history.setRow(doc, kRecordRecordingPlacement, int32_t(r.id), &r);
    history.end();
    if (out) *out = r.id;
    return kEditDone;
}

EditResult Editor::removeRecording(uint32_t recording) {
    const RecordingPlacement* r = doc->recordingById(recording);
    if (!r) return kEditBadArgument;
    history.begin(isPicture(*r) ? tr<"Remove Video">() : tr<"Remove Recording">());
    deleteSyncPins(recording);
    history.setRow(doc, kRecordRecordingPlacement, int32_t(recording), nullptr);
    history.end();
    return kEditDone;
}

EditResult Editor::moveRecording(uint32_t recording, double start) {
    const RecordingPlacement* stored = doc->recordingById(recording);
    if (!stored || !isSecondsInRange(start)) return kEditBadArgument;
    RecordingPlacement r = *stored;
    r.start = start;
    rowStep(*this, isPicture(r) ? moveVideoUndoName() : tr<"Move Recording">(), kRecordRecordingPlacement,
            recording, &r);
    return kEditDone;
}

EditResult Editor::setRecordingVolume(uint32_t recording, uint32_t volume) {
    const RecordingPlacement* stored = doc->recordingById(recording);
    if (!stored || volume >= 128) return kEditBadArgument;
    RecordingPlacement r = *stored;
    r.volume = uint8_t(volume);
    rowStep(*this, tr<"Recording Volume">(), kRecordRecordingPlacement, recording, &r);
    return kEditDone;
}

EditResult Editor::setRecordingMuted(uint32_t recording, bool muted) {
    const RecordingPlacement* stored = doc->recordingById(recording);
    if (!stored) return kEditBadArgument;
    RecordingPlacement r = *stored;
    r.flags = uint8_t(muted ? r.flags | kRecordingMuted : r.flags & ~kRecordingMuted);
    rowStep(*this, muted ? tr<"Mute Recording">() : tr<"Unmute Recording">(), kRecordRecordingPlacement, recording,
            &r);
    return kEditDone;
}

}  // namespace kv
