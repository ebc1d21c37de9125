#include <cstring>

#include "core/edit/HistoryStep.h"
#include "core/model/Document.h"
#include "core/net/Permissions.h"

// Which area of the song, and which track, a recorded change touches: what
// a participant's rights are checked against.

namespace kv {

namespace {

// The image a change stands for: after when the row exists after it.
const unsigned char* ownImage(const HistoryChange& c) { return c.existsAfter ? c.after : c.before; }

uint32_t secondField(const unsigned char* image) {
    uint32_t v;
    std::memcpy(&v, image + 4, sizeof v);
    return v;
}

// The second field of the latest change of the step to that row; 0 when none.
uint32_t fromStep(const HistoryStep& step, uint32_t kind, uint32_t key) {
    for (uint32_t i = step.changes.count; i-- > 0;) {
        const HistoryChange& c = step.changes.data[i];
        if (c.isRow && c.kind == kind && uint32_t(c.rowKey) == key) return secondField(ownImage(c));
    }
    return 0;
}

int32_t trackOfVoice(const Document& d, const HistoryStep& step, uint32_t voice) {
    if (const Voice* v = d.voiceById(voice)) return int32_t(v->trackId);
    return int32_t(fromStep(step, kRecordVoice, voice));
}

int32_t trackOfClip(const Document& d, const HistoryStep& step, uint32_t clip) {
    if (const StoredClip* c = d.clipById(clip)) return int32_t(c->trackId);
    return int32_t(fromStep(step, kRecordClipContent, clip));
}

int32_t trackOfLane(const Document& d, const HistoryStep& step, uint32_t lane) {
    if (const StoredLane* l = d.laneById(lane)) return int32_t(l->trackId);
    return int32_t(fromStep(step, kRecordAutomationLane, lane));
}

void rowArea(const Document& d, const HistoryStep& step, const HistoryChange& c, uint32_t* area, int32_t* track) {
    const unsigned char* image = ownImage(c);
    const uint32_t second = secondField(image);
    *track = 0;
    switch (c.kind) {
        case kRecordTrack: {
            *area = kAreaArrangement;
            *track = c.rowKey;
            if (c.existedBefore && c.existsAfter) {
                Track a, b;
                std::memcpy(static_cast<void*>(&a), c.before, sizeof a);
                std::memcpy(static_cast<void*>(&b), c.after, sizeof b);
                if (trackSameButMix(a, b)) *area = kAreaSound;
            }
            return;
        }
        case kRecordVoice:
        case kRecordClipContent:
        case kRecordSmartPart: *area = kAreaArrangement, *track = int32_t(second); return;
        case kRecordPlacement: *area = kAreaArrangement, *track = trackOfVoice(d, step, second); return;
        case kRecordReadBar: *area = kAreaArrangement, *track = trackOfClip(d, step, second); return;
        case kRecordAutomationLane:
        case kRecordPatchNode:
        case kRecordPatchWire:
        case kRecordSend: *area = kAreaSound, *track = int32_t(second); return;
        case kRecordAutoContent: *area = kAreaSound, *track = trackOfLane(d, step, second); return;
        case kRecordAutoPlacement: *area = kAreaSound, *track = automationPlacementTrack(d, step, second); return;
        case kRecordBus:
        case kRecordMaster:
        case kRecordLayer: *area = kAreaSound; return;
        case kRecordScoreStyle:
        case kRecordPresentation:
        case kRecordSongInfo: *area = kAreaScoreLook; return;
        case kRecordPlaylist:
        case kRecordPlaylistStep: *area = kAreaPlaylists; return;
        case kRecordTuplet:
        case kRecordSlur: *area = kAreaNotes, *track = trackOfClip(d, step, second); return;
        case kRecordClef: *area = kAreaNotes, *track = int32_t(second); return;
        default: *area = kAreaArrangement; return;
    }
}

}  // namespace

int32_t automationPlacementTrack(const Document& doc, const HistoryStep& step, uint32_t autoClip) {
    uint32_t lane = 0;
    if (const StoredAutoClip* c = doc.automationClipById(autoClip))
        lane = c->laneId;
    else
        lane = fromStep(step, kRecordAutoContent, autoClip);
    return lane ? trackOfLane(doc, step, lane) : 0;
}

void changeArea(const Document& doc, const HistoryStep& step, const HistoryChange& change, uint32_t* outArea,
                int32_t* outTrack) {
    uint32_t area = kAreaArrangement;
    int32_t track = 0;
    if (change.isRow) {
        rowArea(doc, step, change, &area, &track);
    } else {
        EntitySnapshot s;
        std::memcpy(&s, ownImage(change), sizeof s);
        if (s.mask & ComponentBit::kPointClip) {
            area = kAreaSound;
            track = automationPlacementTrack(doc, step, uint32_t(s.pointClip.clip));
        } else if (s.mask & ComponentBit::kNoteClip) {
            area = kAreaNotes;
            track = trackOfClip(doc, step, uint32_t(s.noteClip.clip));
        } else if (s.mask & ComponentBit::kChordClip) {
            area = kAreaNotes;
            track = trackOfClip(doc, step, uint32_t(s.chordClip.clip));
        }
    }
    if (outArea) *outArea = area;
    if (outTrack) *outTrack = track;
}

bool trackSameButMix(const Track& a, const Track& b) {
    Track rows[2] = {a, b};
    for (Track& t : rows) {
        t.program = 0;
        t.flags = 0;
        t.volume = 0;
        t.pan = 0;
        std::memset(t.mix, 0, sizeof t.mix);
    }
    return std::memcmp(&rows[0], &rows[1], sizeof(Track)) == 0;
}

}  // namespace kv
