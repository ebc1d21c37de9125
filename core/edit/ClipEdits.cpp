#include <cmath>
#include <cstring>

#include "core/edit/ClipUses.h"
#include "core/edit/Editor.h"
#include "core/edit/MediaLength.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"

// Clip contents hold a track's music; placements put them on a voice at a
// tick. Several placements may show one content (linked). Each operation is
// one undoable step; its checks come before the step opens.

namespace kv {

namespace {

// Ticks from seconds beyond this are refused rather than rounded into nonsense.
constexpr double kMaxTicks = 4.0e15;

ClipContent contentRow(const StoredClip& c) {
    ClipContent row = c;  // the row part of the stored clip
    row.reserved = 0;
    return row;
}

// One step that stores the placement row, unless nothing changed.
EditResult writePlacement(Editor& e, const Placement& before, const Placement& after, const char* name) {
    if (std::memcmp(&before, &after, sizeof after) != 0) rowStep(e, name, kRecordPlacement, after.id, &after);
    return kEditDone;
}

EditResult writeClip(Editor& e, const ClipContent& row, const char* name) {
    rowStep(e, name, kRecordClipContent, row.id, &row);
    return kEditDone;
}

// After the step ended: the new row was kept (a validator may have refused the step).
EditResult answerNew(const Document& d, uint32_t kind, uint32_t id, uint32_t* out) {
    uint32_t count = 0;
    if (d.find(kind, id, &count) < 0) return kEditRefused;
    if (out) *out = id;
    return kEditDone;
}

ClipContent freshContent(uint32_t track, int64_t length) {
    ClipContent c;
    std::memset(&c, 0, sizeof c);
    c.trackId = track;
    c.length = length;
    return c;
}

// One step: the new content under the next id and a placement of it at start.
EditResult addPlaced(Editor& e, const char* name, ClipContent c, uint32_t voice, int64_t start, uint32_t* out) {
    e.history.begin(name);
    c.id = e.doc->takeNextId();
    e.history.setRow(e.doc, kRecordClipContent, int32_t(c.id), &c);
    const Placement p{e.doc->takeNextId(), voice, c.id, 0, start, 0};
    e.history.setRow(e.doc, kRecordPlacement, int32_t(p.id), &p);
    e.history.end();
    return answerNew(*e.doc, kRecordPlacement, p.id, out);
}

}  // namespace

EditResult Editor::addClip(uint32_t voice, int64_t start, int64_t length, uint32_t* outPlacement) {
    if (outPlacement) *outPlacement = 0;
    const Voice* v = doc->voiceById(voice);
    if (length <= 0 || start < 0 || !v) return kEditBadArgument;
    return addPlaced(*this, tr<"Add Clip">(), freshContent(v->trackId, length), voice, start, outPlacement);
}

EditResult Editor::addAudioClip(uint32_t track, uint32_t source, int64_t start, double offset, double duration,
                                uint32_t* outPlacement) {
    if (outPlacement) *outPlacement = 0;
    const Track* t = doc->trackById(track);
    const MediaSource* s = MediaSources::byId(&doc->media, int32_t(source));
    if (!t || !(offset >= 0.0) || !std::isfinite(offset) || start < 0 || !s || t->kind != kTrackAudio)
        return kEditBadArgument;
    if (!(duration > 0.0)) duration = mediaSourceSeconds(*s) - offset;
    if (!(duration > 0.0) || !std::isfinite(duration)) return kEditBadArgument;

    const TempoMap& tempo = doc->effectiveTempo();
    const double end = std::round(tempo.tickAt(tempo.secondsAt(double(start)) + duration));
    if (!(end < kMaxTicks)) return kEditBadArgument;
    int64_t length = int64_t(end) - start;
    if (length < 1) length = 1;

    uint32_t voice = 0;
    for (const Voice& v : doc->voices) {
        if (v.trackId == track) {
            voice = v.id;
            break;
        }
    }
    if (!voice) return kEditBadArgument;

    ClipContent c = freshContent(track, length);
    ClipContent::setName(c.name, s->name);
    c.source = source;
    c.offset = offset;
    return addPlaced(*this, tr<"Add Audio Clip">(), c, voice, start, outPlacement);
}

EditResult Editor::addSourceClip(uint32_t track, int64_t length, const ClipRead& read, uint32_t* outClip) {
    if (outClip) *outClip = 0;
    if (length <= 0 || !doc->trackById(track) || !ClipRead::isValid(read)) return kEditBadArgument;

    ClipContent c = freshContent(track, length);
    c.read = read;
    history.begin(tr<"Add Clip">());
    c.id = doc->takeNextId();
    history.setRow(doc, kRecordClipContent, int32_t(c.id), &c);
    history.end();
    return answerNew(*doc, kRecordClipContent, c.id, outClip);
}

EditResult Editor::movePlacement(uint32_t placement, int64_t start, uint32_t voice) {
    const Placement* p = doc->placementById(placement);
    if (!p || start < 0) return kEditBadArgument;
    Placement next = *p;
    if (voice != 0) {
        const Voice* to = doc->voiceById(voice);
        const Voice* from = doc->voiceById(p->voice);
        if (!to || !from || to->trackId != from->trackId) return kEditBadArgument;
        next.voice = voice;
    }
    next.start = start;
    return writePlacement(*this, *p, next, tr<"Move Clip">());
}

EditResult Editor::setClipMods(uint32_t clip, const ClipMods& mods) {
    const StoredClip* c = doc->clipById(clip);
    if (!c) return kEditBadArgument;
    if (!ClipMods::isValid(mods, c->length)) return kEditRefused;
    if (std::memcmp(&c->mods, &mods, sizeof mods) == 0) return kEditDone;
    ClipContent row = contentRow(*c);
    row.mods = mods;
    return writeClip(*this, row, tr<"Clip Modifiers">());
}

EditResult Editor::renameClip(uint32_t clip, const char* text) {
    const StoredClip* c = doc->clipById(clip);
    if (!c) return kEditBadArgument;
    const char* begin = text ? text : "";
    const char* end = begin + std::strlen(begin);
    while (begin < end && *begin == ' ') ++begin;
    while (end > begin && end[-1] == ' ') --end;
    ClipContent row = contentRow(*c);
    setRowText(row.name, sizeof row.name, begin, uint64_t(end - begin));
    if (std::memcmp(row.name, c->name, sizeof row.name) == 0) return kEditDone;
    return writeClip(*this, row, tr<"Rename Clip">());
}

EditResult Editor::resizeClip(uint32_t placement, int64_t length) {
    const Placement* p = doc->placementById(placement);
    const StoredClip* c = p ? doc->clipById(p->clip) : nullptr;
    if (!c || length <= 0) return kEditBadArgument;
    if (c->length == length) return kEditDone;
    ClipContent row = contentRow(*c);
    row.length = length;
    // Fades never outgrow the clip: a shorter clip shortens them.
    fitFades(&row.mods, length);
    history.begin(tr<"Resize Clip">());
    history.setRow(doc, kRecordClipContent, int32_t(row.id), &row);
    // Tuplets that now start past the end no longer lie in the clip.
    // Last first: a deleted row moves only the rows after it.
    for (uint32_t i = doc->tuplets.count; i-- > 0;) {
        const Tuplet& t = doc->tuplets[i];
        if (t.clip == row.id && t.start >= length) history.setRow(doc, kRecordTuplet, int32_t(t.id), nullptr);
    }
    history.end();
    return kEditDone;
}

EditResult Editor::duplicatePlacement(uint32_t placement, int64_t start, bool linked, uint32_t* outPlacement) {
    if (outPlacement) *outPlacement = 0;
    const Placement* p = doc->placementById(placement);
    if (!p || start < 0 || !doc->clipById(p->clip)) return kEditBadArgument;
    Placement copy = *p;
    copy.start = start;

    if (linked) {
        history.begin(tr<"Duplicate Clip (Linked)">());
    } else {
        history.begin(tr<"Duplicate Clip">());
        ClipContent row = contentRow(*doc->clipById(p->clip));
        row.id = doc->takeNextId();
        history.setRow(doc, kRecordClipContent, int32_t(row.id), &row);
        copyClipContents(copy.clip, row.id);
        copy.clip = row.id;
    }
    copy.id = doc->takeNextId();
    history.setRow(doc, kRecordPlacement, int32_t(copy.id), &copy);
    history.end();
    return answerNew(*doc, kRecordPlacement, copy.id, outPlacement);
}

EditResult Editor::setPlacementSpan(uint32_t placement, int64_t span) {
    const Placement* p = doc->placementById(placement);
    if (!p || span < 0) return kEditBadArgument;
    const StoredClip* c = doc->clipById(p->clip);
    Placement next = *p;
    next.span = c && span == c->length ? 0 : span;
    return writePlacement(*this, *p, next, tr<"Repeat Clip">());
}

EditResult Editor::makePlacementUnique(uint32_t placement) {
    const Placement* p = doc->placementById(placement);
    if (!p) return kEditBadArgument;
    const StoredClip* c = doc->clipById(p->clip);
    if (!c || doc->linkedPlacementCount(placement) <= 1) return kEditDone;

    Placement next = *p;
    ClipContent row = contentRow(*c);
    history.begin(tr<"Make Clip Unique">());
    row.id = doc->takeNextId();
    history.setRow(doc, kRecordClipContent, int32_t(row.id), &row);
    copyClipContents(next.clip, row.id);
    next.clip = row.id;
    history.setRow(doc, kRecordPlacement, int32_t(next.id), &next);
    history.end();
    return kEditDone;
}

EditResult Editor::setPlacementMuted(uint32_t placement, bool muted) {
    const Placement* p = doc->placementById(placement);
    if (!p) return kEditBadArgument;
    Placement next = *p;
    next.flags = muted ? next.flags | kPlacementMuted : next.flags & ~kPlacementMuted;
    return writePlacement(*this, *p, next, muted ? tr<"Mute Clip">() : tr<"Unmute Clip">());
}

EditResult Editor::deletePlacement(uint32_t placement) {
    const Placement* p = doc->placementById(placement);
    if (!p) return kEditBadArgument;
    const uint32_t clip = p->clip;

    history.begin(tr<"Delete Clip">());
    dropTakes(placement);
    history.setRow(doc, kRecordPlacement, int32_t(placement), nullptr);
    // The content goes with its last use; a take of another placement still uses it.
    if (doc->clipById(clip) && !isClipShown(*doc, clip) && !isClipTaken(*doc, clip)) eraseClipContent(clip);
    history.end();
    return kEditDone;
}

EditResult Editor::deleteClipContent(uint32_t clip) {
    if (!doc->clipById(clip) || isClipShown(*doc, clip) || isClipTaken(*doc, clip)) return kEditBadArgument;
    history.begin(tr<"Delete Clip">());
    eraseClipContent(clip);
    history.end();
    return kEditDone;
}

}  // namespace kv
