#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/edit/clipboard/Clipboard.h"

// Clipboard content as plain-text tablature for other programs: one block a
// track, one column a distinct note start (not to scale), no bar lines.

namespace kv {

namespace {

const char* const kPitchNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

struct Collected {
    int64_t tick;
    uint64_t handle;
};

void append(Array<char>* text, const char* s) { text->pushMany(s, uint32_t(std::strlen(s))); }

void appendRun(Array<char>* text, char c, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) text->push(c);
}

}  // namespace

bool writeTextTab(const uint8_t* bytes, uint64_t length, Allocator* allocator, Array<char>* text) {
    ClipboardScratch scratch;
    if (!clipboardKind(&scratch, bytes, length, allocator)) {
        scratch.package.clear();
        scratch.doc.free();
        return false;
    }
    const Document& d = scratch.doc;
    Array<Collected> notes;
    Array<int64_t> columns;
    notes.init(allocator);
    columns.init(allocator);
    for (const Track& track : d.tracks) {
        notes.clear();
        for (const Placement& p : d.placements) {
            const StoredClip* clip = d.clipById(p.clip);
            if (!clip || clip->trackId != track.id) continue;
            for (uint64_t h : clip->notes) notes.push(Collected{p.start + d.entities.component<NoteCore>(h).start, h});
        }
        if (!notes.count) continue;
        if (text->count) text->push('\n');
        append(text, track.name[0] ? track.name : "Track");
        text->push('\n');
        columns.clear();
        for (const Collected& n : notes) columns.push(n.tick);
        std::sort(columns.begin(), columns.end());
        columns.count = uint32_t(std::unique(columns.begin(), columns.end()) - columns.begin());

        char cell[32];
        if (track.kind == kTrackKeys) {
            for (int64_t column : columns) {
                bool first = true;
                for (const Collected& n : notes) {
                    if (n.tick != column) continue;
                    const uint32_t pitch = d.entities.component<NoteCore>(n.handle).pitch;
                    if (!first) text->push('+');
                    std::snprintf(cell, sizeof cell, "%s%d", kPitchNames[pitch % 12], int(pitch / 12) - 1);
                    append(text, cell);
                    first = false;
                }
                text->push(' ');
            }
            text->push('\n');
            continue;
        }
        const bool drums = track.kind == kTrackDrums;
        for (uint32_t line = 0; line < track.count; ++line) {
            char label[16];
            if (drums)
                std::snprintf(label, sizeof label, "%-3s", Track::laneNameOf(track, line));
            else
                std::snprintf(label, sizeof label, "%s", kPitchNames[track.tuning[line] % 12]);
            if (line == 0 && !drums && label[0] == 'E') label[0] = 'e';
            append(text, label);
            append(text, "|-");
            for (int64_t column : columns) {
                std::strcpy(cell, "-");
                uint32_t width = 1;
                for (const Collected& n : notes) {
                    if (n.tick != column) continue;
                    const uint32_t mask = d.entities.mask(n.handle);
                    const StringFret sf = (mask & ComponentBit::kStringFret)
                                              ? d.entities.component<StringFret>(n.handle)
                                              : StringFret{};
                    char own[8];
                    if (drums)
                        std::strcpy(own, sf.fret == 0 ? "x" : "o");
                    else
                        std::snprintf(own, sizeof own, "%d", int(sf.fret));
                    width = std::max(width, uint32_t(std::strlen(own)));
                    if (sf.string == line) std::strcpy(cell, own);
                }
                append(text, cell);
                appendRun(text, '-', width - uint32_t(std::strlen(cell)) + 1);
            }
            append(text, "|\n");
        }
    }
    // A terminator behind the text, not counted.
    text->push(0);
    --text->count;
    columns.free();
    notes.free();
    scratch.package.clear();
    scratch.doc.free();
    return true;
}

}  // namespace kv
