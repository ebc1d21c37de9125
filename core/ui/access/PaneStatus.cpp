#include "core/ui/access/PaneStatus.h"

#include <cmath>
#include <cstring>

#include "core/l10n/LocalText.h"
#include "core/l10n/Placeholders.h"
#include "core/model/Document.h"
#include "core/model/NoteNames.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/timeline/TimelineLayers.h"
#include "core/ui/widgets/MenuItems.h"

namespace kv {

namespace {

// Appends byte by byte, keeping room for the NUL; counts every byte.
struct Line {
    char* out;
    uint32_t capacity;
    uint32_t length;
    void put(const char* text) {
        for (; text && *text; ++text, ++length)
            if (length + 1 < capacity) out[length] = *text;
    }
    void end() {
        if (capacity) out[length < capacity ? length : capacity - 1] = 0;
    }
};

// A template filled into a fixed buffer, cut on a character boundary.
void format(char* buffer, uint32_t size, const char* templ, const FormatArg* args, uint32_t count) {
    TextSink sink = {nullptr, buffer, size, 0};
    formatPlaceholders(&sink, templ, args, count);
    uint64_t n = sink.length < size ? sink.length : size - 1;
    while (n > 0 && n < sink.length && (uint8_t(buffer[n]) & 0xC0) == 0x80) --n;
    buffer[n] = 0;
}

void where(const Document& d, int64_t tick, char out[64]) {
    if (tick < 0) tick = 0;
    const uint32_t bar = d.meters.barOf(tick);
    const Meter m = d.meters.meterAt(bar);
    const int64_t beatLength = m.denominator ? 3840 / m.denominator : 0;
    const int64_t beat = beatLength > 0 ? (tick - d.meters.barStart(bar)) / beatLength + 1 : 1;
    const Meter* first = d.meters.atBar(0);
    const bool pickup = first && first->pickup;
    if (pickup && bar == 0) {
        const FormatArg args[] = {argInt("beat", beat)};
        format(out, 64, tr<"the pickup, beat {beat}">(), args, 1);
        return;
    }
    const FormatArg args[] = {argInt("bar", pickup ? int64_t(bar) : int64_t(bar) + 1), argInt("beat", beat)};
    format(out, 64, tr<"bar {bar}, beat {beat}">(), args, 2);
}

bool isPositionKind(uint32_t k) {
    return k == kPaneTracks || k == kPaneArrangement || k == kPaneScore || k == kPaneDisplay || k == kPaneStage ||
           k == kPaneChart;
}

bool isTrackKind(uint32_t k) { return isPositionKind(k) || k == kPaneMixer || k == kPaneSound || k == kPaneInspector; }

// The placement of the track's first voice that covers the tick.
const Placement* placementAt(const KVView* v, uint32_t trackIndex, int64_t tick, const StoredClip** clip) {
    const Document& d = *v->document;
    for (uint32_t i = 0; i < d.placements.count; ++i) {
        const Placement& p = d.placements.data[i];
        if (trackIndexOfVoice(v, p.voice) != int32_t(trackIndex)) continue;
        const int32_t c = clipIndexOf(v, p.clip);
        if (c < 0) continue;
        const int64_t span = p.span ? p.span : d.contents.data[c].length;
        if (tick >= p.start && tick < p.start + span) {
            *clip = &d.contents.data[c];
            return &p;
        }
    }
    return nullptr;
}

void caretDetails(const KVView* v, const Track& track, uint32_t trackIndex, Line* line) {
    const Document& d = *v->document;
    const StoredClip* clip = nullptr;
    const Placement* p = placementAt(v, trackIndex, v->caretTick, &clip);
    if (p && clip->length > 0) {
        const int64_t wrapped = (v->caretTick - p->start) % clip->length;
        for (uint32_t i = 0; i < clip->notes.count; ++i) {
            const uint64_t h = clip->notes.data[i];
            if (!d.entities.isAlive(h)) continue;
            const NoteCore& n = d.entities.component<NoteCore>(h);
            if (wrapped < n.start || wrapped >= n.start + n.length) continue;
            const bool fretted = d.entities.mask(h) & ComponentBit::kStringFret;
            if (track.kind == kTrackStrings && fretted && d.entities.component<StringFret>(h).string != v->caretString)
                continue;
            char pitch[16];
            int32_t pitchValue = n.pitch;
            if (fretted) {
                const StringFret& sf = d.entities.component<StringFret>(h);
                const int32_t at = d.pitchAt(clip->id, sf.string, sf.fret);
                if (at >= 0) pitchValue = at;
            }
            formatNoteName(uint32_t(pitchValue), pitch, sizeof pitch, 0);
            char text[256];
            if (fretted) {
                const FormatArg args[] = {argInt("fret", d.entities.component<StringFret>(h).fret), argText("pitch", pitch)};
                format(text, sizeof text, tr<"On the caret: fret {fret}, {pitch}.">(), args, 2);
            } else {
                const FormatArg args[] = {argText("pitch", pitch)};
                format(text, sizeof text, tr<"On the caret: {pitch}.">(), args, 1);
            }
            line->put(" ");
            line->put(text);
            break;
        }
    }
    // Notes of the caret's bar in the clip's repetition that holds the caret.
    uint32_t count = 0;
    if (p && clip->length > 0 && clip->notes.count) {
        const uint32_t bar = d.meters.barOf(v->caretTick < 0 ? 0 : v->caretTick);
        const int64_t from = d.meters.barStart(bar);
        const int64_t to = d.meters.barStart(bar + 1);
        const int64_t base = v->caretTick - (v->caretTick - p->start) % clip->length;
        for (uint32_t i = 0; i < clip->notes.count; ++i) {
            const uint64_t h = clip->notes.data[i];
            if (!d.entities.isAlive(h)) continue;
            const int64_t at = base + d.entities.component<NoteCore>(h).start;
            count += at >= from && at < to;
        }
    }
    line->put(" ");
    if (count) {
        char text[64];
        const FormatArg args[] = {argUnsigned("n", count)};
        format(text, sizeof text, trPlural<"{n} note in this bar.", "{n} notes in this bar.">(count), args, 1);
        line->put(text);
    } else {
        line->put(tr<"No notes in this bar.">());
    }
}

// The selected notes: how many, then the first three.
void selectionTail(const KVView* v, uint32_t kind, Line* line) {
    const SongUiState* song = v->song;
    if (!song || kind == kPaneMixer || kind == kPaneSound) return;
    const Document& d = *v->document;
    uint32_t count = 0;
    for (uint32_t i = 0; i < song->selectedEntityCount; ++i) {
        const uint64_t h = song->selectedEntities[i];
        count += d.entities.isAlive(h) && (d.entities.mask(h) & ComponentBit::kNoteCore);
    }
    if (!count) return;
    char text[64];
    const FormatArg args[] = {argUnsigned("n", count)};
    format(text, sizeof text, trPlural<"{n} note selected", "{n} notes selected">(count), args, 1);
    line->put(" ");
    line->put(text);
    uint32_t listed = 0;
    for (uint32_t i = 0; i < song->selectedEntityCount; ++i) {
        const uint64_t h = song->selectedEntities[i];
        if (!d.entities.isAlive(h) || !(d.entities.mask(h) & ComponentBit::kNoteCore)) continue;
        if (listed == 3) {
            line->put(", \xE2\x80\xA6");
            break;
        }
        line->put(listed ? ", " : ": ");
        char note[96];
        if (d.entities.mask(h) & ComponentBit::kStringFret) {
            const StringFret& sf = d.entities.component<StringFret>(h);
            const FormatArg noteArgs[] = {argInt("fret", sf.fret), argInt("string", int64_t(sf.string) + 1)};
            format(note, sizeof note, tr<"fret {fret} on string {string}">(), noteArgs, 2);
        } else {
            formatNoteName(d.entities.component<NoteCore>(h).pitch, note, 16, 0);
        }
        line->put(note);
        ++listed;
    }
    line->put(".");
}

}  // namespace

uint32_t paneStatusText(const KVView* v, uint32_t kind, char* out, uint32_t capacity) {
    if (capacity == 0) return 0;
    Line line = {out, capacity, 0};
    const char* name = paneKindName(kind);
    line.put(name && *name ? name : tr<"Pane">());
    line.put(".");
    const Document* d = v ? v->document : nullptr;
    if (!d) {
        line.end();
        return line.length;
    }
    const SongUiState* song = v->song;
    const bool playing = song && song->playing;
    char at[64];
    if (kind == kPaneTransport) {
        const double position = playing ? v->playTick : (song ? song->playStartTick : 0);
        const int64_t tick = int64_t(std::floor(position > 0 ? position : 0));
        where(*d, tick, at);
        char text[160];
        const FormatArg args[] = {argText("where", at), argInt("bpm", int64_t(std::llround(d->tempo.bpmAt(double(tick)))))};
        format(text, sizeof text, playing ? tr<"Playing, {where}, {bpm} bpm.">() : tr<"Stopped, {where}, {bpm} bpm.">(),
               args, 2);
        line.put(" ");
        line.put(text);
        line.end();
        return line.length;
    }
    if (isPositionKind(kind) && playing) {
        where(*d, int64_t(v->playTick > 0 ? v->playTick : 0), at);
        char text[96];
        const FormatArg args[] = {argText("where", at)};
        format(text, sizeof text, tr<"Playing, {where}.">(), args, 1);
        line.put(" ");
        line.put(text);
        line.end();
        return line.length;
    }
    if (isTrackKind(kind) && v->currentTrack >= 0 && uint32_t(v->currentTrack) < d->tracks.count) {
        const Track& track = d->tracks.data[v->currentTrack];
        char trackName[sizeof track.name + 1];
        std::memcpy(trackName, track.name, sizeof track.name);
        trackName[sizeof track.name] = 0;
        line.put(" ");
        line.put(trackName[0] ? trackName : tr<"Untitled track">());
        if (isPositionKind(kind)) {
            where(*d, v->caretTick, at);
            line.put(", ");
            line.put(at);
        }
        if (kind == kPaneTracks && track.kind == kTrackStrings) {
            char text[32];
            const FormatArg args[] = {argInt("string", int64_t(v->caretString) + 1)};
            format(text, sizeof text, tr<"string {string}">(), args, 1);
            line.put(", ");
            line.put(text);
        }
        line.put(".");
        if (kind == kPaneTracks) caretDetails(v, track, uint32_t(v->currentTrack), &line);
    }
    selectionTail(v, kind, &line);
    line.end();
    return line.length;
}

}  // namespace kv
