#include "core/io/song/SongJsonMix.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr uint32_t kMaxBuses = 8;
constexpr int64_t kDefaultVolume = 100;

bool volumeIn(int64_t v) { return v >= 0 && v <= 127; }
bool panIn(int64_t v) { return v >= -64 && v <= 63; }

void readBus(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t volume = e->integerOr("volume", kDefaultVolume);
    int64_t pan = e->integerOr("pan", 0);
    const char* name = e->stringOr("name", "");
    bool muted = e->booleanOr("muted", false);
    // A bus shares the id space of graph owners with the tracks, kept ones too.
    if (!isRowId(id) || d.busById(uint32_t(id)) || d.trackById(uint32_t(id)) ||
        r.hasKeptElement(kKeptTracks, uint32_t(id)) || !volumeIn(volume) || !panIn(pan) || d.buses.count >= kMaxBuses) {
        r.drop();
        return;
    }
    Bus b{};
    b.id = uint32_t(id);
    setRowText(b.name, name);
    b.volume = uint8_t(volume);
    b.pan = int8_t(pan);
    b.flags = muted ? 1 : 0;
    if (!Bus::isValid(b)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordBus, b, e);
}

void readSend(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t track = e->integerOr("track", 0);
    int64_t bus = e->integerOr("bus", 0);
    int64_t level = e->integerOr("level", 0);
    // A send of a track kept whole stays with it; a second one of that id
    // is read, and refused for its missing track.
    if (isRowId(id) && isRowId(track) && r.hasKeptElement(kKeptTracks, uint32_t(track)) &&
        !r.hasKeptElement(kKeptSends, uint32_t(id))) {
        r.keepElement(kKeptSends, e, uint32_t(id), uint32_t(track));
        return;
    }
    if (!isRowId(id) || hasRow(d, kRecordSend, uint32_t(id)) || !isRowId(track) || !d.trackById(uint32_t(track)) ||
        !isRowId(bus) || !d.busById(uint32_t(bus)) || level < 1 || level > 127 ||
        d.sendOf(uint32_t(track), uint32_t(bus))) {
        r.drop();
        return;
    }
    Send s{};
    s.id = uint32_t(id);
    s.track = uint32_t(track);
    s.bus = uint32_t(bus);
    s.level = uint8_t(level);
    if (!Send::isValid(s)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordSend, s, e);
}

}  // namespace

void readBusRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readBus(r, e);
}

// Only a master volume other than the default is a row.
void readMasterRow(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonObject) return;
    int64_t volume = node->integerOr("volume", kDefaultVolume);
    if (volume == kDefaultVolume) return;
    Master m{};
    m.id = 1;
    m.volume = uint8_t(volume);
    if (!volumeIn(volume) || !Master::isValid(m)) {
        r.drop();
        return;
    }
    r.doc->put(kRecordMaster, 1, &m, nullptr, nullptr, UINT32_MAX);
}

void readSendRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readSend(r, e);
}

}  // namespace kv
