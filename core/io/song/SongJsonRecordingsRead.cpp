#include <cmath>
#include <cstring>

#include "core/io/song/SongJsonRecordings.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr double kMaxStart = 1000000.0;
constexpr int64_t kDefaultVolume = 100;
constexpr char kYouTubePrefix[] = "youtube:";

// Durations of pictures and videos count from 0 to below a million seconds.
double durationOr0(double seconds) { return seconds >= 0.0 && seconds < kMaxMediaSeconds ? seconds : 0.0; }

// The recording's media source, made from the element; 0 when refused.
int32_t addSource(SongJsonReader& r, JsonNode* e, const char* path, bool picture, bool* linkRefused) {
    MediaPool* pool = &r.doc->media;
    const char* name = e->stringOr("name", "");
    double duration = durationOr0(e->numberOr("duration", 0.0));
    const char* at = e->stringOr("at", "");
    const char* youtube = e->stringOr("youtube", "");
    double shift = e->numberOr("youtubeShift", 0.0);
    int32_t id = 0;
    if (picture) {
        id = MediaSources::addPicture(pool, name, path, duration);
    } else if (MediaSources::isYouTubePath(path)) {
        return MediaSources::addYouTube(pool, name, path + sizeof kYouTubePrefix - 1, duration);
    } else {
        id = MediaSources::addNamed(pool, name, path);
        if (id && youtube[0] && !MediaSources::linkVideo(pool, id, youtube, shift, duration)) *linkRefused = true;
    }
    if (id) setRowText(MediaSources::byId(pool, id)->atPath, at);
    return id;
}

void readRecording(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t volume = e->integerOr("volume", kDefaultVolume);
    JsonNode* startNode = e->member("start");
    double start = startNode && startNode->type == kJsonNumber ? startNode->number : 0.0;
    const char* path = e->stringOr("path", "");
    bool picture = e->booleanOr("picture", false);
    bool muted = e->booleanOr("muted", false);
    // A picture always stands last, and there is only one.
    bool pictureAfterPicture =
        picture && d.recordings.count && (d.recordings[d.recordings.count - 1].flags & kRecordingPicture);
    if (!isRowId(id) || d.recordingById(uint32_t(id)) || !(std::fabs(start) <= kMaxStart) || pictureAfterPicture ||
        (picture && MediaSources::isYouTubePath(path))) {
        r.drop();
        return;
    }
    bool linkRefused = false;
    int32_t source = addSource(r, e, path, picture, &linkRefused);
    if (!source) {
        r.drop();
        return;
    }
    if (linkRefused) r.drop();
    RecordingPlacement p{};
    p.id = uint32_t(id);
    p.source = uint32_t(source);
    p.start = start;
    p.volume = uint8_t(volume >= 0 && volume <= 127 ? volume : kDefaultVolume);
    p.flags = uint8_t((muted ? kRecordingMuted : 0) | (picture ? kRecordingPicture : 0));
    storeRow(r, kRecordRecordingPlacement, p);
}

bool pinTickTaken(const Document& d, uint32_t recording, int64_t tick) {
    for (const SyncPin& p : d.syncPins)
        if (p.recording == recording && p.tick == tick) return true;
    return false;
}

void readPin(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t recording = e->integerOr("recording", 0);
    int64_t tick = e->integerOr("tick", -1);
    double seconds = e->numberOr("seconds", NAN);
    bool tap = std::strcmp(e->stringOr("kind", ""), "tap") == 0;
    if (!isRowId(id) || hasRow(d, kRecordSyncPin, uint32_t(id)) || !isRowId(recording) ||
        !d.recordingById(uint32_t(recording)) || !std::isfinite(seconds) || tick < 0 ||
        !d.syncPinAllowed(uint32_t(recording), tick, seconds, 0) || pinTickTaken(d, uint32_t(recording), tick)) {
        r.drop();
        return;
    }
    SyncPin p{};
    p.id = uint32_t(id);
    p.recording = uint32_t(recording);
    p.tick = tick;
    p.seconds = seconds;
    p.kind = tap ? kSyncPinTap : kSyncPinAnchor;
    storeRow(r, kRecordSyncPin, p);
}

}  // namespace

void readRecordingRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readRecording(r, e);
}

void readSyncPins(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonObject) return;
    bool tab = std::strcmp(node->stringOr("leader", "recording"), "tab") == 0;
    r.doc->setSyncLeader(tab ? kSyncLeaderTab : kSyncLeaderRecording);
    JsonNode* pins = node->member("pins");
    if (!pins || pins->type != kJsonArray) return;
    for (JsonNode* e = pins->firstChild; e; e = e->next) readPin(r, e);
}

}  // namespace kv
