#include <cstring>

#include "core/edit/Editor.h"
#include "core/edit/SmartTracks.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/net/SongImage.h"
#include "core/smart/SmartEngine.h"
#include "core/smart/SmartRanges.h"
#include "core/smart/SmartStyles.h"

// Smart clips: adding, changing and removing them, and writing what a part
// plays out as ordinary clips and notes.

namespace kv {

EditResult Editor::addSmartPart(uint32_t track, int64_t start, int64_t end, uint32_t style, uint32_t* outPart) {
    if (outPart) *outPart = 0;
    const Track* t = doc->trackById(track);
    if (!isSmartStyle(style) || (t && t->kind == kTrackDrums && style >= kFirstMelodicStyle)) return kEditBadArgument;
    SmartPart row = newSmartPart(*doc, track, style);
    row.start = start;
    row.end = end;
    if (!doc->isSmartPartValid(row)) return kEditBadArgument;
    history.begin(tr<"Smart Clip">());
    addStyleLanes(*this, track, style);
    history.setRow(doc, kRecordSmartPart, int32_t(row.id), &row);
    history.end();
    if (!doc->smartPartById(row.id)) return kEditRefused;
    if (outPart) *outPart = row.id;
    return kEditDone;
}

EditResult Editor::changeSmartPart(const SmartPart& part) {
    const SmartPart* stored = doc->smartPartById(part.id);
    if (!stored) return kEditBadArgument;
    if (std::memcmp(stored, &part, sizeof part) == 0) return kEditDone;
    if (stored->track != part.track || (stored->flags & kSmartWholeSong) != (part.flags & kSmartWholeSong))
        return kEditBadArgument;
    const Track* t = doc->trackById(part.track);
    if (!doc->isSmartPartValid(part) || (t && t->kind == kTrackDrums && part.style >= kFirstMelodicStyle))
        return kEditBadArgument;
    const bool restyled = stored->style != part.style;
    const SmartPart row = part;
    history.begin(tr<"Change Smart Part">());
    if (restyled) addStyleLanes(*this, row.track, row.style);
    history.setRow(doc, kRecordSmartPart, int32_t(row.id), &row);
    history.end();
    const SmartPart* now = doc->smartPartById(row.id);
    return now && std::memcmp(now, &row, sizeof row) == 0 ? kEditDone : kEditRefused;
}

EditResult Editor::removeSmartPart(uint32_t part) {
    if (!doc->smartPartById(part)) return kEditBadArgument;
    history.begin(tr<"Remove Smart Part">());
    history.setRow(doc, kRecordSmartPart, int32_t(part), nullptr);
    history.end();
    return doc->smartPartById(part) ? kEditRefused : kEditDone;
}

EditResult Editor::convertSmartPartToNotes(uint32_t partId, int64_t from, int64_t to, uint32_t voice, bool fit) {
    const SmartPart* stored = doc->smartPartById(partId);
    if (!stored || from >= to) return kEditBadArgument;
    const SmartPart part = *stored;
    const Track* track = doc->trackById(part.track);
    if (!track) return kEditBadArgument;
    if (voice) {
        const Voice* v = doc->voiceById(voice);
        if (!v || v->trackId != part.track) return kEditBadArgument;
    } else {
        for (const Voice& v : doc->voices)
            if (v.trackId == part.track) {
                voice = v.id;
                break;
            }
    }
    const bool keys = track->kind == kTrackKeys, drums = track->kind == kTrackDrums;
    Array<SmartNote> notes;
    notes.init(doc->allocator);
    TickRange ranges[kMaxSmartRanges];
    uint32_t rangeCount;
    {
        SmartChordArray spans;
        spans.init(doc->allocator);
        chordsFromAllTracks(*doc, &spans);
        generateSmartPart(*doc, part, spans, &notes);
        rangeCount = smartPartPlayRanges(*doc, part, spans, ranges, kMaxSmartRanges);
        spans.free();
    }
    history.begin(tr<"Convert to Notes">());
    EditResult r = kEditDone;
    if (!voice) r = addVoice(part.track, &voice);
    bool allInside = true;
    for (uint32_t i = 0; i < rangeCount && r == kEditDone; ++i) {
        const int64_t s = ranges[i].start > from ? ranges[i].start : from;
        const int64_t e = ranges[i].end < to ? ranges[i].end : to;
        if (ranges[i].start < from || ranges[i].end > to) allInside = false;
        if (s >= e) continue;
        uint32_t placement = 0;
        r = addClip(voice, s, e - s, &placement);
        const Placement* p = r == kEditDone ? doc->placementById(placement) : nullptr;
        if (r == kEditDone && !p) r = kEditRefused;
        if (r != kEditDone) break;
        const uint32_t clip = p->clip;
        for (uint32_t k = 0; k < notes.count && r == kEditDone; ++k) {
            const SmartNote& n = notes.data[k];
            if (n.tick < s || n.tick >= e) continue;
            int64_t length = n.length;
            if (n.tick + length > e) length = e - n.tick;
            if (fit && !drums) {
                int64_t next = e;
                for (uint32_t j = k + 1; j < notes.count; ++j)
                    if (notes.data[j].tick > n.tick) {
                        if (notes.data[j].tick < e) next = notes.data[j].tick;
                        break;
                    }
                const int64_t gap = next - n.tick;
                if (length < gap && length * 6 >= gap * 5) length = gap;
            }
            uint64_t note = 0;
            r = keys ? addKeysNote(clip, n.tick - s, length, n.pitch, n.velocity, &note)
                     : addFrettedNote(clip, n.tick - s, length, n.string, n.fret, n.velocity, &note);
            if (r == kEditDone && n.flags) r = setNoteFlags(note, n.flags);
            if (r == kEditDone && (n.curve == 1 || n.curve == 2)) {
                ModCurve curve{};
                curve.levelPreset(n.curve == 1 ? 2 : 0);
                r = setNoteMod(note, 1, 0, &curve);
            }
        }
    }
    notes.free();
    if (r == kEditDone && allInside) history.setRow(doc, kRecordSmartPart, int32_t(partId), nullptr);
    history.end();
    return r;
}

bool copyWithSmartPartsWritten(const Document& song, Document* copy) {
    ByteWriter image;
    image.init(song.allocator);
    SongImage::write(song, &image, SongImage::kKeepAllStates);
    ByteReader reader = ByteReader::over(image.data, image.count);
    const bool read = SongImage::read(&reader, copy);
    image.free();
    if (!read) return false;
    // The copy's own history: the song's undo stack stays as it was.
    Editor editor;
    editor.init(copy);
    const bool written = writeAllSmartParts(&editor);
    editor.free();
    return written;
}

}  // namespace kv
