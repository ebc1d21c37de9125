#include <cstring>

#include "core/io/song/SongJsonRecordings.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr uint32_t kMutedSlots = 4;
constexpr int64_t kMaxFade = 60000;
constexpr int64_t kMaxLevel = 2000;

uint8_t practiceFlag(const char* name) {
    if (std::strcmp(name, "wait") == 0) return kStepWait;
    if (std::strcmp(name, "listen") == 0) return kStepListen;
    return std::strcmp(name, "follow") == 0 ? kStepFollow : 0;
}

void readMuted(JsonNode* muted, PlaylistStep* s) {
    if (!muted || muted->type != kJsonArray) return;
    uint32_t n = 0;
    for (JsonNode* e = muted->firstChild; e && n < kMutedSlots; e = e->next) {
        int64_t track;
        if (truncatedIn(e, 1, kMaxRowId, &track)) s->muted[n++] = uint32_t(track);
    }
}

// Steps are ordered as they stand; `accepted` counts the steps of the
// playlist taken so far.
void readStep(SongJsonReader& r, JsonNode* e, uint32_t playlist, uint32_t* accepted) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t marker = e->integerOr("marker", 0);
    int64_t speed = e->integerOr("speed", 1000);
    int64_t repeats = e->integerOr("repeats", 1);
    int64_t start = e->integerOr("start", 0);
    int64_t end = e->integerOr("end", 0);
    if (marker < 0 || marker > kMaxRowId || !isRowId(id) || speed < 250 || speed > 2000 || repeats < 0 ||
        repeats > 99 || *accepted >= kMaxPlaylistSteps) {
        r.drop();
        return;
    }
    ++*accepted;
    PlaylistStep s{};
    s.id = uint32_t(id);
    s.playlist = playlist;
    // Order numbers left by deleted steps are written; the others follow from
    // the place of the step.
    int64_t order = e->integerOr("order", int64_t(*accepted) * kStepOrderGap);
    s.order = uint32_t(order >= 1 && order <= UINT32_MAX ? order : int64_t(*accepted) * kStepOrderGap);
    s.marker = uint32_t(marker);
    s.start = start;
    s.end = end;
    s.speed = uint16_t(speed);
    s.repeats = uint8_t(repeats);
    s.flags = uint8_t((e->booleanOr("countIn", false) ? kStepCountIn : 0) |
                      (e->booleanOr("countInEach", false) ? kStepCountInEach : 0) |
                      practiceFlag(e->stringOr("practice", "")) |
                      (e->booleanOr("untilClean", false) ? kStepUntilClean : 0));
    JsonNode* click = e->member("click");
    if (click && click->type == kJsonBool) s.flags |= click->boolValue ? kStepClickOn : kStepClickOff;
    readMuted(e->member("muted"), &s);
    if (!PlaylistStep::isValid(s) || d.playlistStepById(s.id)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordPlaylistStep, s);
}

void readPlaylist(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    Playlist p{};
    p.id = uint32_t(id);
    setRowText(p.name, e->stringOr("name", ""));
    p.flags = e->booleanOr("repeat", false) ? kPlaylistRepeat : 0;
    JsonNode* steps = e->member("steps");
    if (!isRowId(id) || d.playlistById(p.id) || !p.name[0] || !Playlist::isValid(p)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordPlaylist, p, e);
    if (!steps || steps->type != kJsonArray) return;
    uint32_t accepted = 0;
    for (JsonNode* s = steps->firstChild; s; s = s->next) readStep(r, s, p.id, &accepted);
}

void readTake(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t instance = e->integerOr("instance", 0);
    int64_t content = e->integerOr("content", 0);
    int64_t number = e->integerOr("number", 0);
    const Placement* placement = isRowId(instance) ? d.placementById(uint32_t(instance)) : nullptr;
    const Voice* voice = placement ? d.voiceById(placement->voice) : nullptr;
    const StoredClip* clip = isRowId(content) ? d.clipById(uint32_t(content)) : nullptr;
    if (!isRowId(id) || d.takeById(uint32_t(id)) || number < 1 || number > 65535 || !voice || !clip ||
        clip->trackId != voice->trackId) {
        r.drop();
        return;
    }
    Take t{uint32_t(id), uint32_t(instance), uint32_t(content), uint32_t(number)};
    storeRow(r, kRecordTake, t);
}

// The pairs [track, level]; any bad pair refuses the whole layer.
bool readLayerTracks(JsonNode* tracks, Layer* l) {
    for (JsonNode* pair = tracks->firstChild; pair; pair = pair->next) {
        int64_t track, level;
        if (l->count == kLayerTracks || pair->type != kJsonArray || pair->count < 2 ||
            !truncatedIn(pair->firstChild, 1, kMaxRowId, &track) ||
            !truncatedIn(pair->firstChild->next, 0, kMaxLevel, &level))
            return false;
        l->tracks[l->count] = uint32_t(track);
        l->levels[l->count] = uint16_t(level);
        ++l->count;
    }
    return true;
}

void readLayer(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t order = e->integerOr("order", 0);
    int64_t fade = e->integerOr("fade", 0);
    JsonNode* tracks = e->member("tracks");
    Layer l{};
    l.id = uint32_t(id);
    Layer::setName(l, e->stringOr("name", ""));
    if (!isRowId(id) || d.layerById(l.id) || order < 1 || order > 65535 || fade < 0 || fade > kMaxFade ||
        !l.name[0] || !tracks || tracks->type != kJsonArray || !readLayerTracks(tracks, &l)) {
        r.drop();
        return;
    }
    l.order = uint16_t(order);
    l.fade = uint32_t(fade);
    if (!Layer::isValid(l)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordLayer, l);
}

}  // namespace

void readPlaylistRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readPlaylist(r, e);
}

void readPlaylistOn(SongJsonReader& r, JsonNode* node) {
    int64_t id;
    bool known = roundedIn(node, 1, kMaxRowId, &id) && r.doc->playlistById(uint32_t(id));
    r.doc->playlistOn = known ? uint32_t(id) : 0;
}

void readTakeRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readTake(r, e);
}

void readLayerRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readLayer(r, e);
}

}  // namespace kv
