#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"
#include "core/model/SongIdText.h"

namespace kv {

namespace {

constexpr int64_t kMaxClipLength = int64_t(1) << 40;
constexpr double kMaxAudioOffset = 1000000.0;

// The pool id the file's source id was given; 0 when none.
// The last pair of the file id wins.
int32_t poolSourceOf(const SongJsonReader& r, int64_t fileId) {
    const SourceIdPair* begin = r.sources.data;
    const SourceIdPair* end = begin + r.sources.count;
    const SourceIdPair* after =
        std::upper_bound(begin, end, fileId, [](int64_t id, const SourceIdPair& p) { return id < p.fileId; });
    return after != begin && after[-1].fileId == fileId ? after[-1].poolId : 0;
}

// Bad values cost the mods, not the clip.
void readClipMods(SongJsonReader& r, JsonNode* node, ClipContent* c) {
    int64_t gain = node->integerOr("gain", 0);
    int64_t transpose = node->integerOr("transpose", 0);
    int64_t velocityStart = node->integerOr("velocityStart", 0);
    int64_t velocityEnd = node->integerOr("velocityEnd", 0);
    int64_t fadeIn = node->integerOr("fadeIn", 0);
    int64_t fadeOut = node->integerOr("fadeOut", 0);
    if (fadeIn > c->length || fadeOut > c->length || gain < -600 || gain > 120 || transpose < -24 || transpose > 24 ||
        velocityStart < -100 || velocityStart > 100 || velocityEnd < -100 || velocityEnd > 100) {
        r.drop();
        return;
    }
    ClipMods m{};
    m.gain = int16_t(gain);
    m.transpose = int8_t(transpose);
    m.velocityStart = int8_t(velocityStart);
    m.velocityEnd = int8_t(velocityEnd);
    m.fadeIn = fadeIn;
    m.fadeOut = fadeOut;
    if (!ClipMods::isValid(m, c->length)) {
        r.drop();
        return;
    }
    c->mods = m;
}

// Bad values cost the read part, not the clip.
void readClipRead(SongJsonReader& r, JsonNode* node, ClipContent* c) {
    int64_t sheet = node->integerOr("sheet", 0);
    int64_t page = node->integerOr("page", 0);
    int64_t part = node->integerOr("part", 0);
    int64_t voice = node->integerOr("voice", 0);
    int64_t reads = node->integerOr("reads", 1);
    ClipRead read{};
    JsonNode* region = node->member("region");
    if (region && region->type == kJsonArray && region->count == 4) {
        uint32_t i = 0;
        // A number past the float range is refused like one that is no number.
        for (JsonNode* e = region->firstChild; e; e = e->next)
            read.region[i++] =
                e->type == kJsonNumber && std::fabs(e->number) <= double(FLT_MAX) ? narrowFloat(e->number) : NAN;
    }
    if (!isRowId(sheet) || page < 0 || page > 65535 || part < 0 || part > 255 || voice < 0 || voice > 3 ||
        !isRowId(reads)) {
        r.drop();
        return;
    }
    read.sheet = uint32_t(sheet);
    read.page = uint16_t(page);
    read.part = uint8_t(part);
    read.voice = uint8_t(voice);
    read.reads = uint32_t(reads);
    if (!ClipRead::isValid(read)) {
        r.drop();
        return;
    }
    c->read = read;
}

void readClip(SongJsonReader& r, JsonNode* e) {
    Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    if (!isRowId(id)) {
        r.drop();
        return;
    }
    int64_t track = e->integerOr("track", 0);
    if (isRowId(track) && r.hasKeptElement(kKeptTracks, uint32_t(track))) {
        // The clip of a kept track goes with it.
        if (r.hasKeptElement(kKeptClips, uint32_t(id)))
            r.drop();
        else
            r.keepElement(kKeptClips, e, uint32_t(id), uint32_t(track));
        return;
    }
    int64_t length = e->integerOr("length", 0);
    if (d.clipById(uint32_t(id)) || !isRowId(track) || length < 1 || length > kMaxClipLength ||
        !d.trackById(uint32_t(track))) {
        r.drop();
        return;
    }
    ClipContent c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.id = uint32_t(id);
    c.trackId = uint32_t(track);
    c.length = length;
    ClipContent::setName(c.name, e->stringOr("name", ""));

    JsonNode* audio = e->member("audio");
    if (audio && audio->type == kJsonObject) {
        int32_t source = poolSourceOf(r, audio->integerOr("source", 0));
        JsonNode* offsetNode = audio->member("offset");
        double offset = offsetNode && offsetNode->type == kJsonNumber ? offsetNode->number : 0.0;
        if (!(offset >= 0.0 && offset <= kMaxAudioOffset) || source == 0 ||
            d.trackById(c.trackId)->kind != kTrackAudio) {
            r.drop();
            return;
        }
        c.source = uint32_t(source);
        c.offset = offset;
    }
    JsonNode* mods = e->member("mods");
    if (mods) readClipMods(r, mods, &c);
    JsonNode* read = e->member("read");
    if (read && read->type == kJsonObject) readClipRead(r, read, &c);

    d.put(kRecordClipContent, c.id, &c, nullptr, nullptr, UINT32_MAX);
    r.stored(e, c.id);
    readClipContents(r, e, c.id);
}

void readPlacement(SongJsonReader& r, JsonNode* e) {
    Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t voice = e->integerOr("voice", 0);
    int64_t clip = e->integerOr("clip", 0);
    int64_t start = e->integerOr("start", -1);
    int64_t span = e->integerOr("span", 0);
    bool muted = e->booleanOr("muted", false);
    if (isRowId(id) && isRowId(clip) && r.hasKeptElement(kKeptClips, uint32_t(clip))) {
        // A placement of a kept clip goes with it.
        if (r.hasKeptElement(kKeptPlacements, uint32_t(id)))
            r.drop();
        else
            r.keepElement(kKeptPlacements, e, uint32_t(id), uint32_t(clip));
        return;
    }
    const Voice* v = isRowId(voice) ? d.voiceById(uint32_t(voice)) : nullptr;
    const StoredClip* c = isRowId(clip) ? d.clipById(uint32_t(clip)) : nullptr;
    if (!isRowId(id) || d.placementById(uint32_t(id)) || !v || !c || start < 0 || span < 0 ||
        c->trackId != v->trackId) {
        r.drop();
        return;
    }
    Placement p{uint32_t(id), uint32_t(voice), uint32_t(clip), muted ? kPlacementMuted : 0, start, span};
    d.put(kRecordPlacement, p.id, &p, nullptr, nullptr, UINT32_MAX);
    r.stored(e, p.id);
}

}  // namespace

void readSources(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    MediaPool* pool = &r.doc->media;
    // As many as the song has: every clip's source is written.
    for (JsonNode* e = node->firstChild; e; e = e->next) {
        int64_t id = e->integerOr("id", 0);
        const char* path = e->stringOr("path", "");
        const char* name = e->stringOr("name", "");
        int32_t poolId = isRowId(id) ? MediaSources::addNamed(pool, name, path) : 0;
        if (poolId == 0) {
            r.drop();
            continue;
        }
        MediaSource* s = MediaSources::byId(pool, poolId);
        uint8_t take[16];
        if (parseSongId(e->stringOr("take", ""), take)) {
            songIdText(take, s->take);
            s->keptInSong = std::strcmp(e->stringOr("in", ""), "song") == 0 ? 1 : 0;
        }
        setRowText(s->atPath, sizeof s->atPath, e->stringOr("at", ""));
        r.sources.push({int32_t(id), poolId, r.sources.count});
    }
    std::sort(r.sources.begin(), r.sources.end(), [](const SourceIdPair& a, const SourceIdPair& b) {
        return a.fileId != b.fileId ? a.fileId < b.fileId : a.order < b.order;
    });
}

void readClips(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readClip(r, e);
}

void readPlacements(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readPlacement(r, e);
}

}  // namespace kv
