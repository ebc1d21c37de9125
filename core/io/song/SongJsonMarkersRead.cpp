#include "core/io/song/SongJsonRecordings.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

namespace kv {

namespace {

int32_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "" is no color; otherwise "#" and exactly six hexadecimal digits.
bool parseColor(const char* text, uint32_t* color) {
    *color = 0;
    if (!text[0]) return true;
    if (text[0] != '#') return false;
    for (uint32_t i = 1; i <= 6; ++i) {
        int32_t digit = hexDigit(text[i]);
        if (digit < 0) return false;
        *color = *color << 4 | uint32_t(digit);
    }
    return text[7] == 0;
}

bool markerAtTick(const Document& d, int64_t tick) {
    const Marker* m = d.markerAt(tick);
    return m && m->tick == tick;
}

void readMarker(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t tick = e->integerOr("tick", -1);
    const char* name = e->stringOr("name", "");
    const char* colorText = e->stringOr("color", "");
    const char* cue = e->stringOr("cue", "");
    Marker m{};
    m.id = uint32_t(id);
    m.tick = tick;
    Marker::setName(m, name);
    Marker::setCue(m, cue);
    if (!isRowId(id) || d.markerById(m.id) || tick < 0 || !m.name[0] || markerAtTick(d, tick) ||
        !parseColor(colorText, &m.color)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordMarker, m, e);
}

}  // namespace

void readMarkerRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readMarker(r, e);
}

// Only a song with some information text has the row.
void readInfoRow(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonObject) return;
    SongInfo info{};
    info.id = 1;
    setRowText(info.subtitle, node->stringOr("subtitle", ""));
    setRowText(info.artist, node->stringOr("artist", ""));
    setRowText(info.composer, node->stringOr("composer", ""));
    setRowText(info.arranger, node->stringOr("arranger", ""));
    if (!info.subtitle[0] && !info.artist[0] && !info.composer[0] && !info.arranger[0]) return;
    if (!SongInfo::isValid(info)) {
        r.drop();
        return;
    }
    r.doc->put(kRecordSongInfo, 1, &info, nullptr, nullptr, UINT32_MAX);
}

}  // namespace kv
