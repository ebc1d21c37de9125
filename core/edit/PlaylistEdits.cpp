#include <algorithm>
#include <cstring>

#include "core/base/Array.h"
#include "core/edit/EditQueries.h"
#include "core/edit/Editor.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/TextCut.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"

// Practice playlists and their steps. Steps are ordered by their order
// numbers, which these edits keep at 16, 32, 48 ... so a step can be put
// between two others by renumbering only those after it.

namespace kv {

namespace {

constexpr uint32_t kOrderStep = 16;

bool stepBefore(const PlaylistStep& a, const PlaylistStep& b) {
    return a.order != b.order ? a.order < b.order : a.id < b.id;
}

// Every step of the playlist in step order.
void stepsInOrder(const Document& d, uint32_t playlist, Array<PlaylistStep>* out) {
    for (const PlaylistStep& s : d.playlistSteps)
        if (s.playlist == playlist) out->push(s);
    std::sort(out->begin(), out->end(), stepBefore);
}

uint32_t stepCount(const Document& d, uint32_t playlist) {
    uint32_t n = 0;
    for (const PlaylistStep& s : d.playlistSteps) n += s.playlist == playlist;
    return n;
}

// Writes the steps whose order is not already 16 x (position + 1 + shift).
void renumber(Editor& e, const Array<PlaylistStep>& steps, uint32_t from, uint32_t shift) {
    for (uint32_t k = from; k < steps.count; ++k) {
        PlaylistStep s = steps[k];
        const uint32_t order = kOrderStep * (k + 1 + shift);
        if (s.order == order) continue;
        s.order = order;
        e.history.setRow(e.doc, kRecordPlaylistStep, int32_t(s.id), &s);
    }
}

// The range as a step's bounds at normal speed; false when they do not resolve.
bool resolveRange(const Document& d, const PracticeRange& range, int64_t* start, int64_t* end) {
    PlaylistStep s;
    std::memset(&s, 0, sizeof s);
    s.marker = range.marker;
    s.start = range.start;
    s.end = range.end;
    s.speed = 1000;
    s.repeats = 1;
    return d.stepBounds(s, start, end);
}

// A step over the range with nothing else set. A range that names a marker
// may leave its ticks unset; the step then keeps the section's ticks.
PlaylistStep rangeStep(const PracticeRange& range, int64_t start, int64_t end) {
    PlaylistStep s;
    std::memset(&s, 0, sizeof s);
    s.marker = range.marker;
    const bool own = range.start >= 0 && range.start < range.end;
    s.start = own ? range.start : start;
    s.end = own ? range.end : end;
    return s;
}

uint16_t clampSpeed(uint32_t speed) { return uint16_t(speed < 250 ? 250 : speed > 2000 ? 2000 : speed); }
uint8_t clampRepeats(uint32_t repeats) { return uint8_t(repeats > 99 ? 99 : repeats); }

// Opens the step and makes the playlist "<pattern with the range's label>";
// 0 (the step closed) when the row cannot be made.
uint32_t openReadyMade(Editor& e, const PracticeRange& range, const char* undoName, const char* pattern) {
    char label[48];
    rangeLabel(*e.doc, range, label, sizeof label);
    char name[64];
    const FormatArg args[] = {argText("range", label)};
    formatCut(name, sizeof name, pattern, args, 1);
    e.history.begin(undoName);
    const uint32_t playlist = e.addPlaylistRow(name);
    if (!playlist) e.history.end();
    return playlist;
}

// The muted tracks first, in their order: a step lists the tracks it mutes,
// and an empty slot between them means nothing (the song file lists only
// the tracks).
void packMuted(PlaylistStep* s) {
    uint32_t packed[4] = {};
    uint32_t n = 0;
    for (uint32_t track : s->muted)
        if (track) packed[n++] = track;
    std::memcpy(s->muted, packed, sizeof packed);
}

}  // namespace

uint32_t rangeLabel(const Document& doc, const PracticeRange& range, char* buffer, uint32_t capacity) {
    const Marker* m = range.marker ? doc.markerById(range.marker) : nullptr;
    if (m && m->name[0]) return copyCut(buffer, capacity, m->name, false);
    int64_t start = 0, end = 0;
    if (!resolveRange(doc, range, &start, &end)) return copyCut(buffer, capacity, tr<"Practice">(), false);
    const uint64_t a = uint64_t(doc.meters.barOf(start)) + 1, b = uint64_t(doc.meters.barOf(end - 1)) + 1;
    const FormatArg args[] = {argUnsigned("a", a), argUnsigned("b", b)};
    return formatCut(buffer, capacity, a == b ? tr<"Bar {a}">() : tr<"Bars {a}–{b}">(), args, 2);
}

uint32_t Editor::addPlaylistRow(const char* name) {
    Playlist p;
    std::memset(&p, 0, sizeof p);
    setRowText(p.name, name);
    if (!p.name[0]) return 0;
    p.id = doc->takeNextId();
    history.setRow(doc, kRecordPlaylist, int32_t(p.id), &p);
    return p.id;
}

bool Editor::appendPlaylistStep(uint32_t playlist, const PlaylistStep& step) {
    uint32_t count = 0, last = 0;
    for (const PlaylistStep& s : doc->playlistSteps) {
        if (s.playlist != playlist) continue;
        ++count;
        last = std::max(last, s.order);
    }
    if (count >= kMaxPlaylistSteps) return false;
    PlaylistStep s = step;
    s.id = doc->takeNextId();
    s.playlist = playlist;
    s.order = count ? last + kOrderStep : kOrderStep;
    s.reserved = 0;
    packMuted(&s);
    if (!PlaylistStep::isValid(s)) return false;
    history.setRow(doc, kRecordPlaylistStep, int32_t(s.id), &s);
    return true;
}

EditResult Editor::newPlaylist(const char* name, uint32_t* out) {
    if (out) *out = 0;
    if (!name || !*name) return kEditBadArgument;
    history.begin(tr<"New Playlist">());
    const uint32_t id = addPlaylistRow(name);
    history.end();
    if (!id) return kEditBadArgument;
    if (out) *out = id;
    return kEditDone;
}

EditResult Editor::deletePlaylist(uint32_t playlist) {
    if (!doc->playlistById(playlist)) return kEditBadArgument;
    history.begin(tr<"Delete Playlist">());
    for (uint32_t i = doc->playlistSteps.count; i-- > 0;) {
        const PlaylistStep& s = doc->playlistSteps[i];
        if (s.playlist == playlist) history.setRow(doc, kRecordPlaylistStep, int32_t(s.id), nullptr);
    }
    history.setRow(doc, kRecordPlaylist, int32_t(playlist), nullptr);
    history.end();
    return kEditDone;
}

EditResult Editor::renamePlaylist(uint32_t playlist, const char* name) {
    const Playlist* stored = doc->playlistById(playlist);
    if (!stored || !name || !*name) return kEditBadArgument;
    Playlist p = *stored;
    setRowText(p.name, name);
    if (!Playlist::isValid(p)) return kEditBadArgument;
    rowStep(*this, tr<"Rename Playlist">(), kRecordPlaylist, playlist, &p);
    return kEditDone;
}

EditResult Editor::setPlaylistFlags(uint32_t playlist, uint8_t flags) {
    const Playlist* stored = doc->playlistById(playlist);
    if (!stored) return kEditBadArgument;
    Playlist p = *stored;
    p.flags = flags;
    if (!Playlist::isValid(p)) return kEditBadArgument;
    rowStep(*this, tr<"Playlist">(), kRecordPlaylist, playlist, &p);
    return kEditDone;
}

EditResult Editor::addPlaylistStep(uint32_t playlist, const PlaylistStep& step, uint32_t after, uint32_t* out) {
    if (out) *out = 0;
    if (!doc->playlistById(playlist) || stepCount(*doc, playlist) >= kMaxPlaylistSteps) return kEditBadArgument;
    Array<PlaylistStep> steps;
    steps.init(doc->allocator);
    stepsInOrder(*doc, playlist, &steps);
    uint32_t at = steps.count;
    for (uint32_t k = 0; after && k < steps.count; ++k)
        if (steps[k].id == after) at = k + 1;

    PlaylistStep s = step;
    s.id = doc->takeNextId();
    s.playlist = playlist;
    s.order = kOrderStep * (at + 1);
    s.reserved = 0;
    packMuted(&s);
    if (!PlaylistStep::isValid(s)) {
        steps.free();
        return kEditBadArgument;
    }
    history.begin(tr<"Add Step">());
    renumber(*this, steps, at, 1);
    history.setRow(doc, kRecordPlaylistStep, int32_t(s.id), &s);
    history.end();
    steps.free();
    if (out) *out = s.id;
    return kEditDone;
}

EditResult Editor::changePlaylistStep(const PlaylistStep& step) {
    const PlaylistStep* stored = doc->playlistStepById(step.id);
    if (!stored) return kEditBadArgument;
    PlaylistStep s = step;
    s.playlist = stored->playlist;
    s.order = stored->order;
    packMuted(&s);
    if (!PlaylistStep::isValid(s)) return kEditBadArgument;
    if (std::memcmp(&s, stored, sizeof s) == 0) return kEditDone;
    rowStep(*this, tr<"Change Step">(), kRecordPlaylistStep, s.id, &s);
    return kEditDone;
}

EditResult Editor::deletePlaylistStep(uint32_t step) {
    if (!doc->playlistStepById(step)) return kEditBadArgument;
    rowStep(*this, tr<"Delete Step">(), kRecordPlaylistStep, step, nullptr);
    return kEditDone;
}

EditResult Editor::movePlaylistStep(uint32_t step, uint32_t position) {
    const PlaylistStep* stored = doc->playlistStepById(step);
    if (!stored) return kEditBadArgument;
    const PlaylistStep moved = *stored;
    Array<PlaylistStep> all, steps;
    all.init(doc->allocator);
    steps.init(doc->allocator);
    stepsInOrder(*doc, moved.playlist, &all);
    for (const PlaylistStep& s : all)
        if (s.id != step) steps.push(s);
    steps.insert(std::min(position, steps.count), moved);
    history.begin(tr<"Move Step">());
    renumber(*this, steps, 0, 0);
    history.end();
    all.free();
    steps.free();
    return kEditDone;
}

EditResult Editor::addSpeedSteps(const PracticeRange& range, uint32_t fromSpeed, uint32_t toSpeed, uint32_t speedStep,
                                 uint32_t repeats, bool finalHold, uint32_t* outPlaylist) {
    if (outPlaylist) *outPlaylist = 0;
    int64_t start = 0, end = 0;
    if (toSpeed < fromSpeed || toSpeed > 2000 || fromSpeed < 250 || speedStep == 0 ||
        !resolveRange(*doc, range, &start, &end))
        return kEditBadArgument;
    const uint32_t playlist = openReadyMade(*this, range, tr<"Speed Steps">(), tr<"Speed Steps · {range}">());
    if (!playlist) return kEditBadArgument;
    PlaylistStep s = rangeStep(range, start, end);
    auto append = [&](uint32_t speed, uint32_t times) {
        s.speed = uint16_t(speed < 251 ? 250 : speed);
        s.repeats = clampRepeats(times);
        return appendPlaylistStep(playlist, s);
    };
    // The next speed of the series, never past the last one.
    auto next = [&](uint32_t speed) { return toSpeed - speed > speedStep ? speed + speedStep : toSpeed; };
    bool more = true;
    uint32_t speed = fromSpeed;
    if (finalHold) {
        for (; speed < toSpeed && more; speed = next(speed)) more = append(speed, repeats);
        if (more) append(toSpeed, 0);
    } else {
        while (more && speed < toSpeed) {
            more = append(speed, repeats);
            speed = next(speed);
        }
        if (more) append(toSpeed, repeats);
    }
    history.end();
    if (outPlaylist) *outPlaylist = playlist;
    return kEditDone;
}

EditResult Editor::addChunks(const PracticeRange& range, uint32_t barsPerChunk, uint32_t speed, uint32_t repeats,
                             uint32_t* outPlaylist) {
    if (outPlaylist) *outPlaylist = 0;
    int64_t start = 0, end = 0;
    if (barsPerChunk == 0 || !resolveRange(*doc, range, &start, &end)) return kEditBadArgument;

    // Chunk boundaries: the range's start, every n bars on, the range's end.
    int64_t bounds[kMaxPlaylistSteps + 1];
    uint32_t chunks = 0;
    bounds[0] = start;
    const uint64_t firstBar = doc->meters.barOf(start);
    for (uint64_t bar = firstBar + barsPerChunk; chunks + 1 < kMaxPlaylistSteps && bar <= UINT32_MAX;
         bar += barsPerChunk) {
        const int64_t tick = doc->meters.barStart(uint32_t(bar));
        if (tick >= end) break;
        bounds[++chunks] = tick;
    }
    bounds[++chunks] = end;

    const uint32_t playlist = openReadyMade(*this, range, tr<"Chunks">(), tr<"Chunks · {range}">());
    if (!playlist) return kEditBadArgument;
    PlaylistStep s;
    std::memset(&s, 0, sizeof s);
    s.speed = clampSpeed(speed);
    s.repeats = clampRepeats(repeats);
    auto append = [&](int64_t from, int64_t to, uint32_t marker) {
        s.start = from;
        s.end = to;
        s.marker = marker;
        return appendPlaylistStep(playlist, s);
    };
    bool more = append(bounds[0], bounds[1], 0);
    for (uint32_t i = 2; i <= chunks && more; ++i) {
        more = append(bounds[i - 1], bounds[i], 0);
        if (more) more = append(bounds[0], bounds[i], i == chunks ? range.marker : 0);
    }
    history.end();
    if (outPlaylist) *outPlaylist = playlist;
    return kEditDone;
}

EditResult Editor::addBurst(const PracticeRange& range, uint32_t speed, uint32_t repeats, uint32_t* outPlaylist) {
    if (outPlaylist) *outPlaylist = 0;
    int64_t start = 0, end = 0;
    if (speed < 250 || speed > 2000 || !resolveRange(*doc, range, &start, &end)) return kEditBadArgument;
    const uint32_t playlist = openReadyMade(*this, range, tr<"Burst">(), tr<"Burst · {range}">());
    if (!playlist) return kEditBadArgument;
    const uint32_t speeds[] = {std::max(speed - speed / 5, 250u), std::min(speed + speed / 10, 2000u),
                               std::max(speed - speed / 10, 250u), std::min(speed + speed / 20, 2000u), speed};
    PlaylistStep s = rangeStep(range, start, end);
    s.repeats = clampRepeats(repeats);
    for (uint32_t v : speeds) {
        s.speed = uint16_t(v);
        if (!appendPlaylistStep(playlist, s)) break;
    }
    history.end();
    if (outPlaylist) *outPlaylist = playlist;
    return kEditDone;
}

EditResult Editor::addLearnIt(const PracticeRange& range, uint32_t track, uint32_t* outPlaylist) {
    if (outPlaylist) *outPlaylist = 0;
    int64_t start = 0, end = 0;
    if (!resolveRange(*doc, range, &start, &end) || !doc->trackById(track)) return kEditBadArgument;
    const uint32_t playlist = openReadyMade(*this, range, tr<"Learn It">(), tr<"Learn It · {range}">());
    if (!playlist) return kEditBadArgument;
    struct Stage {
        uint16_t speed;
        uint8_t flags;
    };
    const Stage stages[] = {{1000, kStepCountIn | kStepWait | kStepUntilClean},
                            {700, kStepListen | kStepUntilClean},
                            {850, kStepListen | kStepUntilClean},
                            {1000, kStepListen | kStepUntilClean}};
    PlaylistStep s = rangeStep(range, start, end);
    s.muted[0] = track;
    bool all = true;
    for (const Stage& stage : stages) {
        s.speed = stage.speed;
        s.flags = stage.flags;
        if (!appendPlaylistStep(playlist, s)) {
            all = false;
            break;
        }
    }
    history.end();
    if (!all) return kEditBadArgument;
    if (outPlaylist) *outPlaylist = playlist;
    return kEditDone;
}

EditResult Editor::addLoopStep(const PracticeRange& range, uint32_t speed, uint32_t* outPlaylist) {
    if (outPlaylist) *outPlaylist = 0;
    int64_t start = 0, end = 0;
    if (!resolveRange(*doc, range, &start, &end)) return kEditBadArgument;
    const uint32_t playlist = openReadyMade(*this, range, tr<"Loop">(), tr<"Loop · {range}">());
    if (!playlist) return kEditBadArgument;
    PlaylistStep s = rangeStep(range, start, end);
    s.speed = clampSpeed(speed);
    const bool made = appendPlaylistStep(playlist, s);
    history.end();
    if (!made) return kEditBadArgument;
    if (outPlaylist) *outPlaylist = playlist;
    return kEditDone;
}

}  // namespace kv
